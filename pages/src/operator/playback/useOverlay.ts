// The black layer over the LIVE picture, and the fade flag shared by the engine, the window and
// the transport bar. The layer keeps the last opacity set or animated to; while an animation
// runs, the animation decides what shows.
import { useCallback, useRef } from "react";

export function useOverlay() {
  const overlayRef = useRef<HTMLDivElement | null>(null);
  const fadeActiveRef = useRef(false);
  const kept = useRef(0);
  const animation = useRef<Animation | null>(null);

  const setOverlayOpacity = useCallback((v: number) => {
    kept.current = v;
    if (overlayRef.current) overlayRef.current.style.opacity = String(v);
  }, []);

  const getOverlayOpacity = useCallback(() => kept.current, []);

  const cancelOverlayAnimation = useCallback(() => {
    animation.current?.cancel();
    animation.current = null;
    if (overlayRef.current) overlayRef.current.style.willChange = "";
  }, []);

  const animateOverlay = useCallback(
    (from: number, to: number, ms: number, easing = "linear") => {
      const layer = overlayRef.current;
      if (!layer) return;
      cancelOverlayAnimation();
      layer.style.willChange = "opacity";
      setOverlayOpacity(from);
      if (typeof layer.animate !== "function") {
        setOverlayOpacity(to);
        layer.style.willChange = "";
        return;
      }
      const anim = layer.animate([{ opacity: from }, { opacity: to }], { duration: ms, easing, fill: "forwards" });
      animation.current = anim;
      anim.onfinish = () => {
        if (animation.current !== anim) return;
        setOverlayOpacity(to);
        layer.style.willChange = "";
        animation.current = null;
        // The held end value is now the layer's own; the animation may go.
        anim.cancel();
      };
    },
    [cancelOverlayAnimation, setOverlayOpacity],
  );

  return { overlayRef, fadeActiveRef, setOverlayOpacity, getOverlayOpacity, animateOverlay, cancelOverlayAnimation };
}

export type Overlay = ReturnType<typeof useOverlay>;
