// The operator's choice of audio output device: kept in storage, applied to the chain and the
// outputs, watched for the device leaving and coming back. Where the platform cannot move the
// sound (deviceChoiceAvailable false), nothing is chosen, stored or applied.
import { useCallback, useEffect, useRef, useState, type RefObject } from "react";
import type { OutputBus } from "../output/outputBus";
import { getAudioGraph } from "./audioGraph";
import { deliver } from "./delivery";
import {
  deviceChoiceAvailable,
  enumerateOutputs,
  getSavedSinkId,
  getSavedSinkLabel,
  listOutputs as listSystemOutputs,
  saveSink,
  type OutputDevice,
} from "./audioSink";

export const DEVICE_CHANGE_WAIT_MS = 500;

export function useAudioSink(outputWindowRef: RefObject<OutputBus | null>) {
  const [deviceChoice] = useState(deviceChoiceAvailable);
  const [sinkId, setSinkId] = useState(getSavedSinkId);
  const [sinkLabel, setSinkLabel] = useState(getSavedSinkLabel);
  const [sinkAlert, setSinkAlert] = useState(false);
  const alertRef = useRef(false);

  const setAlert = (v: boolean) => {
    alertRef.current = v;
    setSinkAlert(v);
  };

  const apply = useCallback(
    (id: string) => {
      getAudioGraph()
        .setGraphSink(id)
        .catch(() => {});
      deliver(outputWindowRef, "set-audio-sink", { sinkId: id });
    },
    [outputWindowRef],
  );

  const selectSink = useCallback(
    async (id: string, label: string) => {
      if (!deviceChoice) return;
      saveSink(id, label);
      setSinkId(id);
      setSinkLabel(label);
      setAlert(false);
      apply(id);
    },
    [deviceChoice, apply],
  );

  const listOutputs = useCallback(
    (): Promise<OutputDevice[]> => (deviceChoice ? listSystemOutputs() : Promise.resolve([])),
    [deviceChoice],
  );

  useEffect(() => {
    const media = navigator.mediaDevices;
    if (!deviceChoice || !media) return;
    const saved = getSavedSinkId();
    if (saved) {
      enumerateOutputs()
        .then((list) => {
          if (list.some((d) => d.deviceId === saved)) apply(saved);
          else setAlert(true);
        })
        .catch(() => {});
    }
    let wait: ReturnType<typeof setTimeout> | null = null;
    const recheck = () => {
      const id = getSavedSinkId();
      if (!id) return;
      enumerateOutputs()
        .then((list) => {
          const present = list.some((d) => d.deviceId === id);
          if (!present && !alertRef.current) {
            console.warn("[audioSink] selected output vanished — falling back to default");
            setAlert(true);
            apply("");
          } else if (present && alertRef.current) {
            console.warn("[audioSink] selected output is back — re-applying");
            setAlert(false);
            apply(id);
          }
        })
        .catch(() => {});
    };
    const onChange = () => {
      if (wait !== null) clearTimeout(wait);
      wait = setTimeout(recheck, DEVICE_CHANGE_WAIT_MS);
    };
    media.addEventListener?.("devicechange", onChange);
    return () => {
      if (wait !== null) clearTimeout(wait);
      media.removeEventListener?.("devicechange", onChange);
    };
  }, [deviceChoice, apply]);

  return { sinkId, sinkLabel, sinkAlert, deviceChoice, listOutputs, selectSink };
}
