// The operator page's hold on the output windows: a thin React layer over OutputManager, which
// reads the latest inputs of every render at the moment it acts.
import { useEffect, useRef, useState } from "react";
import type { FitMode } from "../../shared/outputProtocol";
import { findShell } from "../../shared/shell";
import { OutputManager, type OutputInputs } from "./outputManager";

export interface CloseDialogState {
  visible: boolean;
  onSave: () => Promise<void>;
  onDiscard: () => Promise<void>;
  onCancel: () => void;
}

export interface OutputState {
  outputOpen: boolean;
  openOutput: () => Promise<void>;
  closeOutput: () => Promise<void>;
  toggleMonitorOutput: (index: number) => Promise<void>;
  reloadAllOutputs: () => void;
  reconnectOutputs: (labels: readonly string[]) => Promise<void>;
  outputFitModes: ReadonlyMap<number, FitMode>;
  setOutputFitMode: (index: number, mode: FitMode) => void;
  closeDialog: CloseDialogState;
}

const resolved = async () => {};

export function useOutput(inputs: OutputInputs): OutputState {
  const [outputOpen, setOutputOpen] = useState(false);
  const [outputFitModes, setOutputFitModes] = useState<ReadonlyMap<number, FitMode>>(new Map());
  const [closeVisible, setCloseDialogVisible] = useState(false);
  const inputsRef = useRef(inputs);
  inputsRef.current = inputs;

  const managerRef = useRef<OutputManager | null>(null);
  if (managerRef.current === null) {
    const shell = findShell();
    if (shell) {
      managerRef.current = new OutputManager(shell, () => inputsRef.current, {
        setOutputOpen,
        setOutputFitModes,
        setCloseDialogVisible,
      });
    }
  }
  const manager = managerRef.current;

  useEffect(() => manager?.start(), [manager]);

  // The selected cue, prerolled on every output; again whenever it or its trims change.
  const selected = inputs.selectedIndex >= 0 ? inputs.playlist[inputs.selectedIndex] : undefined;
  useEffect(() => manager?.prerollSelected(), [manager, selected?.src, selected?.trimStart]);

  // Only the audio owner is heard while outputs are open.
  useEffect(() => {
    const live = inputsRef.current.videoRef.current;
    if (live) live.muted = outputOpen;
  }, [outputOpen]);

  const [ops] = useState(() => ({
    openOutput: () => manager?.openOutput() ?? resolved(),
    closeOutput: () => manager?.closeOutput() ?? resolved(),
    toggleMonitorOutput: (n: number) => manager?.toggleMonitorOutput(n) ?? resolved(),
    reloadAllOutputs: () => manager?.reloadAllOutputs(),
    reconnectOutputs: (labels: readonly string[]) => manager?.reconnectOutputs(labels) ?? resolved(),
    setOutputFitMode: (n: number, mode: FitMode) => manager?.setOutputFitMode(n, mode),
    closeDialog: manager?.closeDialog ?? { onSave: resolved, onDiscard: resolved, onCancel: () => {} },
  }));

  return {
    outputOpen,
    outputFitModes,
    ...ops,
    closeDialog: { visible: closeVisible, ...ops.closeDialog },
  };
}
