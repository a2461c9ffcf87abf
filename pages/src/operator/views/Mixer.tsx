// The 48 px mixer strip: the master fader with its LED meter, the value, Reset and the audio
// output menu (OUT).
import { useRef, useState, type PointerEvent as ReactPointerEvent, type RefObject } from "react";
import { useOutsideClose } from "../useOutsideClose";
import { LED_COUNT, ledColour } from "./meter";
import type { OutputDevice } from "../playback/audioSink";
import {
  alertNote,
  DEFAULT_DEVICE_ENTRY,
  deviceEntryText,
  listErrorNote,
  menuDevices,
  outClass,
  outTitle,
  UNAVAILABLE_NOTE,
} from "../playback/outMenu";

export interface MixerProps {
  volume: number;
  handleVolumeChange: (v: number) => void;
  outputOpen: boolean;
  sinkId: string;
  sinkLabel: string;
  sinkAlert: boolean;
  /** The platform can move the sound to a chosen device. */
  deviceChoice: boolean;
  listOutputs: () => Promise<OutputDevice[]>;
  selectSink: (id: string, label: string) => Promise<unknown> | void;
  /** The LED column, for the level meter's direct writes. */
  meterRef?: RefObject<HTMLDivElement | null>;
}

const LEDS = Array.from({ length: LED_COUNT }, (_, i) => i);

export function Mixer(p: MixerProps) {
  const stripRef = useRef<HTMLDivElement>(null);
  const outRef = useRef<HTMLButtonElement>(null);
  const menuRef = useRef<HTMLDivElement>(null);
  const [held, setHeld] = useState(false);
  const [menuOpen, setMenuOpen] = useState(false);
  const [devices, setDevices] = useState<OutputDevice[]>([]);
  const [error, setError] = useState<string | null>(null);

  const volumeAt = (clientY: number) => {
    const r = stripRef.current!.getBoundingClientRect();
    const v = r.height > 0 ? 1 - (clientY - r.top) / r.height : 0;
    return Math.max(0, Math.min(1, v));
  };
  const onStripDown = (e: ReactPointerEvent) => {
    e.preventDefault();
    try {
      e.currentTarget.setPointerCapture?.(e.pointerId);
    } catch {
      // Without capture the fader still follows moves over the strip.
    }
    setHeld(true);
    p.handleVolumeChange(volumeAt(e.clientY));
  };

  const toggleMenu = () => {
    if (menuOpen) return setMenuOpen(false);
    setMenuOpen(true);
    setError(null);
    if (!p.deviceChoice) return setDevices([]);
    p.listOutputs().then(
      (list) => setDevices(menuDevices(list)),
      (err) => {
        setDevices([]);
        setError(listErrorNote(err));
      },
    );
  };

  useOutsideClose(menuOpen, [menuRef, outRef], () => setMenuOpen(false));

  const choose = (id: string, label: string) => {
    setMenuOpen(false);
    Promise.resolve(p.selectSink(id, label)).catch(() => {});
  };

  const alert = alertNote(p);

  return (
    <div className="mixer">
      <div className="mixer-label">VOL</div>
      <div className="fader-track">
        <div
          ref={stripRef}
          className={held ? "channel-strip held" : "channel-strip"}
          onPointerDown={onStripDown}
          onPointerMove={(e) => held && p.handleVolumeChange(volumeAt(e.clientY))}
          onPointerUp={() => setHeld(false)}
          onPointerCancel={() => setHeld(false)}
        >
          {[0, 25, 50, 100].map((pct) => (
            <div key={pct} className="strip-tick strip-tick-major" style={{ bottom: `${pct}%` }} />
          ))}
          <div className="strip-tick-ref" style={{ bottom: "70%" }} />
          <div className="fader-thumb" style={{ bottom: `${p.volume * 100}%` }} />
        </div>
        <div ref={p.meterRef} className="level-meter-track">
          {LEDS.map((i) => (
            <div key={i} data-led={i} className={`level-led ${ledColour(i)}`} />
          ))}
        </div>
      </div>
      <div className="mixer-value">{`${Math.round(p.volume * 100)}%`}</div>
      <button className="mixer-reset" title="Reset volume to 70%" onClick={() => p.handleVolumeChange(0.7)}>
        Reset
      </button>
      <div className="mixer-out-wrap">
        <button ref={outRef} className={outClass(p)} title={outTitle(p)} onClick={toggleMenu}>
          OUT
        </button>
        {menuOpen && (
          <div ref={menuRef} className="audio-sink-popup">
            <div className="audio-sink-title">AUDIO OUTPUT</div>
            <div className={p.sinkId ? "audio-sink-item" : "audio-sink-item selected"} onClick={() => choose("", "")}>
              {DEFAULT_DEVICE_ENTRY}
            </div>
            {devices.map((d) => (
              <div
                key={d.deviceId}
                className={d.deviceId === p.sinkId ? "audio-sink-item selected" : "audio-sink-item"}
                title={d.label}
                onClick={() => choose(d.deviceId, d.label)}
              >
                {deviceEntryText(d)}
              </div>
            ))}
            {!p.deviceChoice && <div className="audio-sink-note">{UNAVAILABLE_NOTE}</div>}
            {alert && <div className="audio-sink-note">{alert}</div>}
            {error && <div className="audio-sink-note">{error}</div>}
          </div>
        )}
      </div>
    </div>
  );
}
