// WebKitGTK loads an element that is to play (one that is sought or played, or that loads with
// preload "auto") as a download of its whole file to the disk, at the media server's full speed,
// and keeps it until the element is emptied. Every element that holds a cue did so: the one that
// plays, the one that waits with the next cue on each output and beside LIVE, and PREVIEW. A
// preroll after GO read the file once per element (a 560 MB file: about 570 MB each, with the
// network process at a whole core and each page at a third more for as long as that took), and
// the copies took the file's size on the disk for each element.
//
// An element that loops is streamed instead: read a few seconds ahead, each seek a request of its
// own. WebKitGTK makes that choice as the element loads and keeps it for the load, so an element
// is given its source looping and loops no longer once its first frame is loaded. One that plays
// while it loops falls seconds behind: an element told to play as it loads loops no longer from
// that play, and is downloaded as before.

const CHOSEN = ["loadeddata", "play"] as const;

/**
 * Gives `el` the source `src`, to be streamed rather than downloaded whole where it can be. The
 * listener of a source replaced before it loaded hears the new one's first frame or play, the
 * moment this one's own does, and goes then.
 */
export function setStreamedSource(el: HTMLMediaElement, src: string): void {
  const chosen = () => {
    el.loop = false;
    for (const type of CHOSEN) el.removeEventListener(type, chosen);
  };
  el.loop = true;
  for (const type of CHOSEN) el.addEventListener(type, chosen);
  el.src = src;
}
