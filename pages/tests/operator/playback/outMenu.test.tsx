// The OUT menu of the mixer says plainly when the platform cannot move the sound.
import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { DEFAULT_DEVICE_ENTRY, UNAVAILABLE_NOTE } from "../../../src/operator/playback/outMenu";
import { Mixer, type MixerProps } from "../../../src/operator/views/Mixer";

const props = (change: Partial<MixerProps>): MixerProps => ({
  volume: 0.7,
  handleVolumeChange: vi.fn(),
  outputOpen: false,
  sinkId: "",
  sinkLabel: "",
  sinkAlert: false,
  deviceChoice: true,
  listOutputs: vi.fn(async () => [
    { deviceId: "default", label: "Default" },
    { deviceId: "usb", label: "USB DAC" },
  ]),
  selectSink: vi.fn(),
  ...change,
});

describe("the OUT menu", () => {
  it("offers the system's devices where a choice can take effect", async () => {
    const p = props({});
    render(<Mixer {...p} />);
    fireEvent.click(screen.getByText("OUT"));
    fireEvent.click(await screen.findByText("USB DAC"));
    expect(p.selectSink).toHaveBeenCalledWith("usb", "USB DAC");
    expect(screen.queryByText("Default")).toBeNull();
  });

  it("says the choice is unavailable, lists nothing and asks for no device names", () => {
    const p = props({ deviceChoice: false });
    render(<Mixer {...p} />);
    fireEvent.click(screen.getByText("OUT"));
    expect(screen.getByText(UNAVAILABLE_NOTE)).toBeTruthy();
    expect(screen.getByText(DEFAULT_DEVICE_ENTRY).className).toContain("selected");
    expect(p.listOutputs).not.toHaveBeenCalled();
    expect(screen.getByText("OUT").title).toMatch(/unavailable on this system/);
  });
});
