// The operator window: owns the page's shared state, calls the behaviour units in their fixed
// order, defines the operations that span several of them and lays out the window. Each unit
// reaches the others only through what App passes it.
import { useCallback, useEffect, useMemo, useRef, useState, type MouseEvent as ReactMouseEvent } from "react";
import { useStableCallbacks } from "./stableCallbacks";
import { useOutsideClose } from "./useOutsideClose";
import { ConfirmDialog, deleteMessage, recoveryMessage } from "./dialogs/ConfirmDialog";
import { CreditsPopup } from "./dialogs/CreditsPopup";
import { Footer } from "./dialogs/Footer";
import { MissingFileDialog } from "./dialogs/MissingFileDialog";
import { MissingMediaDialog } from "./dialogs/MissingMediaDialog";
import { UnsavedChangesDialog } from "./dialogs/UnsavedChangesDialog";
import type { OutputBus } from "./output/outputBus";
import { OutputConfigDialog } from "./output/OutputConfigDialog";
import { useMonitors } from "./output/useMonitors";
import { useOutput } from "./output/useOutput";
import { listenOutputDebugLog, logSessionStart } from "./debugLog";
import { usePrewarm } from "./intake/usePrewarm";
import { useTranscode } from "./intake/useTranscode";
import { useUnsupportedIds } from "./intake/useUnsupportedIds";
import { useKeyboardShortcuts } from "./keyboard/useKeyboardShortcuts";
import { MarkerContextMenu } from "./markers/MarkerContextMenu";
import type { MarkerType } from "./markers/markerOps";
import { useMarkers } from "./markers/useMarkers";
import { useMissingFilePrompt } from "./missing/useMissingFilePrompt";
import { useMissingFiles } from "./missing/useMissingFiles";
import { effectiveDuration, type Cue } from "./model/cue";
import { removeItem, updateCueAt } from "./model/playlistOps";
import { useDirtyFlag } from "./model/useDirtyFlag";
import { usePlaylist } from "./model/usePlaylist";
import { serializeProject } from "./model/projectFile";
import { useProject } from "./model/useProject";
import { useRecovery } from "./recovery/useRecovery";
import { playheadWriter } from "./timeline/playhead";
import { TimelineBar } from "./timeline/TimelineBar";
import { useTimeline, type TrimKey } from "./timeline/useTimeline";
import type { FadeKey } from "./views/FadePopup";
import { Header } from "./views/Header";
import { Mixer } from "./views/Mixer";
import { Playlist } from "./views/Playlist";
import { PreviewPanel } from "./views/PreviewPanel";
import { TransportBar, type LoopMode } from "./views/TransportBar";
import { UpdateDialog } from "./update/UpdateDialog";
import { useUpdater } from "./update/useUpdater";
import { useAudioSink } from "./playback/useAudioSink";
import { useFadeMarkers } from "./playback/useFadeMarkers";
import { useLevelMeter } from "./playback/useLevelMeter";
import { useOverlay } from "./playback/useOverlay";
import { usePausedFadeInHold } from "./playback/usePausedFadeInHold";
import { usePlayer } from "./playback/usePlayer";
import { useKeepAwake, usePlaybackRate } from "./playback/useSessionSends";
import { useCueGain, useMasterVolume, useVolume } from "./playback/useVolume";

/** Every speed is kept within 0.25..4. */
export function clampRate(rate: number): number {
  return Math.min(4, Math.max(0.25, rate));
}

/** The controls that give the keyboard focus back once clicked. */
const KEEPS_NO_FOCUS = 'button, input[type="range"], input[type="checkbox"], input[type="radio"]';

export function App() {
  // ---- State of the window ----
  const [playlist, setPlaylist] = useState<Cue[]>([]);
  const [selectedIndex, setSelectedIndex] = useState(-1);
  const [scrubTime, setScrubTime] = useState<number | null>(null);
  const [isDraggingTimeline, setIsDraggingTimeline] = useState(false);
  const [isDraggingMarker, setIsDraggingMarker] = useState<number | null>(null);
  const [loopMode, setLoopMode] = useState<LoopMode>("none");
  const [showLoopMenu, setShowLoopMenu] = useState(false);
  const [showFadeMenu, setShowFadeMenu] = useState(false);
  const [showMarkerMenu, setShowMarkerMenu] = useState(false);
  const [showSpeedMenu, setShowSpeedMenu] = useState(false);
  const [fadePopupIndex, setFadePopupIndex] = useState<number | null>(null);
  const [showCredits, setShowCredits] = useState(false);
  const { isDirty, markDirty, clearDirty } = useDirtyFlag();
  const [deleteRequest, setDeleteRequest] = useState<number | null>(null);
  const [fadeToBlackDuration, setFadeToBlackDuration] = useState(1);
  const [playbackRate, setRate] = useState(1);
  const setPlaybackRate = useCallback((rate: number) => setRate(clampRate(rate)), []);
  const [configureMonitor, setConfigureMonitor] = useState<number | null>(null);
  const { unsupportedIds, onProbeError, onFormatError, onFormatSuccess, removeUnsupported } = useUnsupportedIds();

  const videoRef = useRef<HTMLVideoElement | null>(null);
  const timecodeDOMRef = useRef<HTMLDivElement | null>(null);
  const progressDOMRef = useRef<HTMLDivElement | null>(null);
  const cursorDOMRef = useRef<HTMLDivElement | null>(null);
  const playingDurationRef = useRef(0);
  const playingCueRef = useRef<Cue | null>(null);
  const outputWindowRef = useRef<OutputBus | null>(null);

  // ---- 1. Debug log ----
  useEffect(() => {
    logSessionStart();
    const listening = listenOutputDebugLog();
    return () => void listening.then((unlisten) => unlisten()).catch(() => {});
  }, []);

  // ---- 2. Monitors ----
  const { monitors, selectedMonitors, appMonitorIndex, toggleMonitor, refreshMonitors } = useMonitors();

  // ---- 3. Black layer ----
  const { overlayRef, fadeActiveRef, setOverlayOpacity, getOverlayOpacity, animateOverlay, cancelOverlayAnimation } = useOverlay();

  // ---- 4.–6. Volume, master volume and audio device ----
  const { volume, handleVolumeChange } = useVolume();
  useMasterVolume(volume, outputWindowRef);
  const { sinkId, sinkLabel, sinkAlert, deviceChoice, listOutputs, selectSink } = useAudioSink(outputWindowRef);

  // ---- 7. Updater ----
  const updater = useUpdater();

  // ---- 8. Playback engine ----
  /** The playback loop's time report, written straight into the timeline without a render. */
  const onTimeUpdateDOM = useMemo(
    () =>
      playheadWriter(
        () => ({ timecode: timecodeDOMRef.current, progress: progressDOMRef.current, cursor: cursorDOMRef.current }),
        () => ({ duration: playingDurationRef.current, cue: playingCueRef.current }),
      ),
    [],
  );
  const player = usePlayer({
    playlist,
    selectedIndex,
    videoRef,
    outputWindowRef,
    loopMode,
    isDraggingMarker,
    isDraggingTimeline,
    setOverlayOpacity,
    animateOverlay,
    cancelOverlayAnimation,
    fadeActiveRef,
    playbackRate,
    onTimeUpdateDOM,
  });
  const {
    playingIndex,
    isPaused,
    currentTime,
    setCurrentTime,
    displayTime,
    setDisplayTime,
    duration,
    setDuration,
    preloadRef,
    standbyRef,
    liveSlot,
    playVideo: enginePlayVideo,
    playVideoAt,
    seekTo: engineSeekTo,
    handleVideoEnd,
    togglePlayPause,
    stop,
    setPlayingIndex,
    setPlayingId,
    livePaused,
    holdLive,
    fadeVolume,
    scheduleVideoEnd,
    liveTime,
    cueStartingAt,
  } = player;
  playingDurationRef.current = duration;

  // ---- 9. Playback rate ----
  usePlaybackRate(playbackRate, playingIndex, videoRef, outputWindowRef);

  // ---- 10. Missing files ----
  // The cue after the playing one is asked about too: a linked cue goes on to it by itself.
  const { missingIds, onRowsInView } = useMissingFiles(playlist, [selectedIndex, playingIndex, playingIndex >= 0 ? playingIndex + 1 : -1]);

  // ---- 11. Reads ahead ----
  usePrewarm({ playlist, selectedIndex, playingIndex, missingIds, unsupportedIds });

  // Derived values of this render.
  const playingCue = playingIndex >= 0 ? playlist[playingIndex] ?? null : null;
  playingCueRef.current = playingCue;
  const selectedCue = selectedIndex >= 0 ? playlist[selectedIndex] ?? null : null;
  const currentItem = playingCue ?? selectedCue;
  const currentFileId = currentItem?.id ?? null;
  const timelineDuration = playingCue ? duration : selectedCue?.duration ?? 0;
  const totalDuration = useMemo(() => playlist.reduce((sum, c) => sum + (effectiveDuration(c) ?? 0), 0), [playlist]);

  // ---- 12. Markers ----
  const getCurrentTime = liveTime;
  const markerState = useMarkers({ currentFileId, getCurrentTime, duration: timelineDuration, markDirty });
  const { markers, setMarkers, currentMarkers, contextMenu, setContextMenu } = markerState;

  // ---- 13. Project files ----
  const project = useProject({
    playlist,
    markers,
    setPlaylist,
    setMarkers,
    setSelectedIndex,
    setPlayingIndex,
    setPlayingId,
    setCurrentTime,
    setDuration,
    clearDirty,
    markDirty,
  });
  const { exportProject, importProject, loadProjectObject, missingMediaDialog, isLoading } = project;

  // ---- 14. Output manager ----
  const { outputOpen, openOutput, closeOutput, toggleMonitorOutput, outputFitModes, setOutputFitMode, closeDialog } =
    useOutput({
      monitors,
      selectedMonitors,
      appMonitorIndex,
      playingIndex,
      selectedIndex,
      playlist,
      videoRef,
      volume,
      outputWindowRef,
      isDirty,
      exportProject,
      playbackRate,
      isPaused,
      currentTime,
      cueStartingAt,
      liveTime,
      holdLive,
    });

  // The mixer's LED meter follows the outputs' open state.
  const meterRef = useRef<HTMLDivElement | null>(null);
  useLevelMeter(meterRef, outputOpen);

  // ---- 15. Keep-awake ----
  useKeepAwake(playingIndex, outputOpen);

  // ---- 16. Recovery and autosave ----
  const { recoveryOffer, restore, discard } = useRecovery({
    loadProjectObject,
    serializeProject,
    playlist,
    markers,
    markDirty,
  });

  // ---- 17. Playlist operations ----
  const playlistOps = usePlaylist({
    playlist,
    setPlaylist,
    selectedIndex,
    setSelectedIndex,
    playingIndex,
    setPlayingIndex,
    markDirty,
    onProbeError,
  });
  const { dragIndex, dragOverIndex, isDraggingItem, handleItemPointerDown, toggleLink, updateNotes, moveItem, importFiles, testPlayable } =
    playlistOps;

  // Operations that span several units. Each keeps its identity for the window's life and runs
  // with the latest render's state, so the memoised rows never render again because App did.
  const operations = useStableCallbacks({
    /** Takes cue k out; the playing and selected indices follow their cues. */
    removeCue(k: number) {
      const removal = removeItem({ playlist, playingIndex, selectedIndex }, k);
      if (!removal) return;
      const id = playlist[k].id;
      setPlaylist((list) => list.filter((c) => c.id !== id));
      if (removal.stopsPlayback) stop();
      else if (removal.playingIndex !== playingIndex) setPlayingIndex(removal.playingIndex);
      setSelectedIndex(removal.selectedIndex);
      markDirty();
    },
    /** GO: plays the cue (a missing one asks for its file) and selects the next, the first after the last. */
    playVideo(index: number) {
      const cue = playlist[index];
      if (cue && missingIds.has(cue.id)) {
        requestMissingFile(index);
        return;
      }
      enginePlayVideo(index);
      if (cue) setSelectedIndex((index + 1) % playlist.length);
    },
    requestDelete(index: number) {
      if (index >= 0 && index < playlist.length) setDeleteRequest(index);
    },
    confirmDelete() {
      if (deleteRequest === null) return;
      setDeleteRequest(null);
      operations.removeCue(deleteRequest);
    },
    restartMedia() {
      if (playingIndex >= 0) enginePlayVideo(playingIndex);
    },
    fadeToBlack() {
      if (playingIndex < 0) return;
      fadeVolume(1, 0, 0, 1, fadeToBlackDuration, true);
      setShowFadeMenu(false);
    },
    seekTo(t: number) {
      if (playingIndex >= 0) engineSeekTo(t);
      else if (selectedIndex >= 0 && selectedIndex < playlist.length) playVideoAt(selectedIndex, t);
    },
    updateTrim(key: TrimKey, value: number | null) {
      const index = playingCue ? playingIndex : selectedCue ? selectedIndex : -1;
      if (index < 0) return;
      setPlaylist((list) => updateCueAt(list, index, { [key]: value }) ?? list);
      markDirty();
    },
    updateFade(index: number, key: FadeKey, value: number) {
      setPlaylist((list) => updateCueAt(list, index, { [key]: value }) ?? list);
      markDirty();
    },
  });
  const { playVideo, requestDelete, confirmDelete, restartMedia, fadeToBlack, seekTo, updateTrim, updateFade } = operations;
  const { requestMissingFile, missingFilePrompt } = useMissingFilePrompt({
    playlist,
    setPlaylist,
    markDirty,
    removeItem: operations.removeCue,
  });

  const addMarker = useCallback(
    (type: MarkerType) => {
      // A fade marker placed under the playhead must not fire at once.
      if (type === "fade") markFired(liveTime());
      markerState.addMarker(type);
    },
    // markFired and liveTime keep their identity for the page's life.
    [markerState],
  );

  const { transcodingId, transcodePercent, convertingIds, onConvert } = useTranscode({
    playlist,
    setPlaylist,
    removeUnsupported,
  });

  // ---- 18. Timeline ----
  const timeline = useTimeline({
    duration: timelineDuration,
    currentTime,
    setCurrentTime,
    displayTime,
    setDisplayTime,
    seekTo: engineSeekTo,
    isDraggingTimeline,
    setIsDraggingTimeline,
    isDraggingMarker,
    setIsDraggingMarker,
    currentFileId,
    setMarkers,
    currentItem,
    updateTrim,
    isPlaying: playingIndex >= 0,
    markDirty,
  });

  // ---- 19. Cue gain ----
  useCueGain(playingCue?.gainDb ?? 0, playingIndex, outputWindowRef);

  // ---- 20. Fade markers ----
  const { markFired } = useFadeMarkers({
    currentFileId,
    currentTime,
    currentMarkers,
    playingIndex,
    isPaused,
    loopMode,
    fadeToBlackDuration,
    playbackRate,
    isDraggingMarker,
    fadeVolume,
    scheduleVideoEnd,
    getOverlayOpacity,
    fadeActiveRef,
  });

  // ---- 21. Outside-click rule of the transport popups ----
  const transportPopupOpen = showFadeMenu || showMarkerMenu || showSpeedMenu || fadePopupIndex !== null;
  useOutsideClose(transportPopupOpen, ".fade-transitions-popup, .fade-menu, .marker-menu, .speed-menu", () => {
    setShowFadeMenu(false);
    setShowMarkerMenu(false);
    setShowSpeedMenu(false);
    setFadePopupIndex(null);
  });

  // ---- 22. Paused fade-in hold ----
  usePausedFadeInHold({ isDraggingTimeline, isPaused, currentTime, playingIndex, playlist, setOverlayOpacity, fadeActiveRef });

  // ---- 23. Keyboard shortcuts ----
  useKeyboardShortcuts({
    playlist,
    selectedIndex,
    setSelectedIndex,
    contextMenu,
    setContextMenu,
    showLoopMenu,
    setShowLoopMenu,
    exportProject,
    outputOpen,
    openOutput,
    closeOutput,
    moveItem,
    playVideo,
    togglePlayPause,
    stop,
    toggleLink,
    addMarker: markerState.addMarker,
    requestDelete,
    restartMedia,
    fadeToBlack,
  });

  // ---- Layout ----
  // No control the operator clicks keeps the keyboard focus, so the show's keys go on working:
  // a button never takes it, a slider or a box gives it back once released.
  const onRootMouseDown = (e: ReactMouseEvent) => {
    if ((e.target as Element).closest?.("button")) e.preventDefault();
  };
  const onRootPointerUp = () => {
    const focused = document.activeElement;
    if (focused instanceof HTMLElement && focused.matches(KEEPS_NO_FOCUS)) focused.blur();
  };
  const deleteCue = deleteRequest !== null ? playlist[deleteRequest] : undefined;

  return (
    <div
      className="app"
      tabIndex={0}
      onContextMenu={(e) => e.preventDefault()}
      onMouseDown={onRootMouseDown}
      onPointerUp={onRootPointerUp}
    >
      <div className="app-upper">
        <Header
          playlistCount={playlist.length}
          totalDuration={totalDuration}
          selectedIndex={selectedIndex}
          monitors={monitors}
          selectedMonitors={selectedMonitors}
          appMonitorIndex={appMonitorIndex}
          outputOpen={outputOpen}
          toggleMonitor={toggleMonitor}
          toggleMonitorOutput={toggleMonitorOutput}
          onConfigureOutput={setConfigureMonitor}
          refreshMonitors={refreshMonitors}
          importFiles={importFiles}
          importProject={importProject}
          exportProject={exportProject}
          openOutput={openOutput}
          closeOutput={closeOutput}
          onShowCredits={() => setShowCredits(true)}
          isDirty={isDirty}
          isProjectLoading={isLoading}
          playingIndex={playingIndex}
          requestDelete={requestDelete}
        />
        <div className="main">
          <Playlist
            playlist={playlist}
            selectedIndex={selectedIndex}
            playingIndex={playingIndex}
            dragIndex={dragIndex}
            dragOverIndex={dragOverIndex}
            isDraggingItem={isDraggingItem}
            fadePopupIndex={fadePopupIndex}
            setSelectedIndex={setSelectedIndex}
            playVideo={playVideo}
            handleItemPointerDown={handleItemPointerDown}
            missingIds={missingIds}
            toggleLink={toggleLink}
            setFadePopupIndex={setFadePopupIndex}
            updateFade={updateFade}
            importFiles={importFiles}
            onScrubPreview={setScrubTime}
            isLoading={isLoading}
            unsupportedIds={unsupportedIds}
            transcodingId={transcodingId}
            transcodePercent={transcodePercent}
            convertingIds={convertingIds}
            onConvert={onConvert}
            updateNotes={updateNotes}
            testPlayable={testPlayable}
            onRowsInView={onRowsInView}
          />
          <PreviewPanel
            selectedIndex={selectedIndex}
            playingIndex={playingIndex}
            playlist={playlist}
            videoRef={videoRef}
            preloadRef={preloadRef}
            standbyRef={standbyRef}
            liveSlot={liveSlot}
            outputOpen={outputOpen}
            overlayRef={overlayRef}
            handleVideoEnd={handleVideoEnd}
            setDuration={setDuration}
            livePaused={livePaused}
            scrubTime={scrubTime}
            onFormatError={onFormatError}
            onFormatSuccess={onFormatSuccess}
          />
          <Mixer
            volume={volume}
            handleVolumeChange={handleVolumeChange}
            outputOpen={outputOpen}
            sinkId={sinkId}
            sinkLabel={sinkLabel}
            sinkAlert={sinkAlert}
            deviceChoice={deviceChoice}
            listOutputs={listOutputs}
            selectSink={selectSink}
            meterRef={meterRef}
          />
        </div>
      </div>
      <div className="bottom-bar">
        <div className="bottom-toolbar">
          <TransportBar
            playingIndex={playingIndex}
            isPaused={isPaused}
            isFadedOut={fadeActiveRef.current}
            loopMode={loopMode}
            setLoopMode={setLoopMode}
            showLoopMenu={showLoopMenu}
            setShowLoopMenu={setShowLoopMenu}
            showFadeMenu={showFadeMenu}
            setShowFadeMenu={setShowFadeMenu}
            showMarkerMenu={showMarkerMenu}
            setShowMarkerMenu={setShowMarkerMenu}
            showSpeedMenu={showSpeedMenu}
            setShowSpeedMenu={setShowSpeedMenu}
            fadeToBlackDuration={fadeToBlackDuration}
            setFadeToBlackDuration={setFadeToBlackDuration}
            togglePlayPause={togglePlayPause}
            onFadeToBlack={fadeToBlack}
            addMarker={addMarker}
            markDirty={markDirty}
            restartMedia={restartMedia}
            playbackRate={playbackRate}
            setPlaybackRate={setPlaybackRate}
            selectedIndex={selectedIndex}
            playVideo={playVideo}
          />
        </div>
        <div className="bottom-timeline">
          <TimelineBar
            duration={timelineDuration}
            timeDisplay={timeline.timeDisplay}
            timePercent={timeline.timePercent}
            timecodeDOMRef={timecodeDOMRef}
            progressDOMRef={progressDOMRef}
            cursorDOMRef={cursorDOMRef}
            hoverTime={timeline.hoverTime}
            currentMarkers={currentMarkers}
            currentItem={currentItem}
            timelineRef={timeline.timelineRef}
            wasActuallyDraggingRef={timeline.wasActuallyDraggingRef}
            isDraggingTrimHandle={timeline.isDraggingTrimHandle}
            handleTimelinePointerDown={timeline.handleTimelinePointerDown}
            handleTimelinePointerMove={timeline.handleTimelinePointerMove}
            handleTimelinePointerLeave={timeline.handleTimelinePointerLeave}
            startMarkerDrag={timeline.startMarkerDrag}
            startTrimDrag={timeline.startTrimDrag}
            updateTrim={updateTrim}
            setContextMenu={setContextMenu}
            handleMarkerContextMenu={markerState.handleMarkerContextMenu}
            seekTo={seekTo}
            startTimecodeDrag={timeline.startTimecodeDrag}
          />
        </div>
      </div>
      {contextMenu && (
        <MarkerContextMenu
          contextMenu={contextMenu}
          currentMarkers={currentMarkers}
          editInputRef={markerState.editInputRef}
          setContextMenu={setContextMenu}
          seekTo={seekTo}
          startEditing={markerState.startEditing}
          confirmEdit={markerState.confirmEdit}
          removeMarker={markerState.removeMarker}
        />
      )}
      <Footer />
      {showCredits && <CreditsPopup onClose={() => setShowCredits(false)} />}
      {closeDialog?.visible && (
        <UnsavedChangesDialog onSave={closeDialog.onSave} onDiscard={closeDialog.onDiscard} onCancel={closeDialog.onCancel} />
      )}
      {updater.available && (
        <UpdateDialog
          version={updater.available.version}
          notes={updater.available.notes}
          status={updater.status}
          progress={updater.progress}
          onInstall={updater.install}
          onLater={updater.dismiss}
        />
      )}
      {recoveryOffer && (
        <ConfirmDialog
          title="Session recovery"
          message={recoveryMessage(recoveryOffer.cueCount)}
          confirmLabel="Restore"
          cancelLabel="Discard"
          onConfirm={restore}
          onCancel={discard}
        />
      )}
      {missingMediaDialog && <MissingMediaDialog {...missingMediaDialog} />}
      {deleteRequest !== null && deleteRequest < playlist.length && (
        <ConfirmDialog
          title="Delete"
          message={deleteMessage(deleteCue?.name ?? "")}
          confirmLabel="Delete"
          danger
          onConfirm={confirmDelete}
          onCancel={() => setDeleteRequest(null)}
        />
      )}
      {missingFilePrompt && (
        <MissingFileDialog
          fileName={missingFilePrompt.fileName}
          onLocate={() => void missingFilePrompt.onLocate()}
          onRemove={missingFilePrompt.onRemove}
          onCancel={missingFilePrompt.onCancel}
        />
      )}
      {configureMonitor !== null && configureMonitor < monitors.length && (
        <OutputConfigDialog
          monitorIdx={configureMonitor}
          currentMode={outputFitModes.get(configureMonitor) ?? "contain"}
          onApply={(mode) => setOutputFitMode(configureMonitor, mode)}
          onClose={() => setConfigureMonitor(null)}
        />
      )}
    </div>
  );
}
