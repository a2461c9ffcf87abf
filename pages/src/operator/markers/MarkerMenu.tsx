// The add menu of the transport's "+" button: a marker or a fade marker at the LIVE time.
import type { MarkerType } from "./markerOps";

export interface MarkerMenuProps {
  playingIndex: number;
  onAdd: (type: MarkerType) => void;
  onClose: () => void;
}

const ITEMS: { type: MarkerType; text: string }[] = [
  { type: "marker", text: "Marker" },
  { type: "fade", text: "Fade Out" },
];

export function MarkerMenu({ playingIndex, onAdd, onClose }: MarkerMenuProps) {
  const live = playingIndex >= 0;
  return (
    <div className="fade-menu marker-menu" onClick={(e) => e.stopPropagation()}>
      {ITEMS.map((item, i) => (
        <div key={item.type}>
          {i > 0 && <div className="fade-menu-separator" />}
          <div
            className={live ? "fade-menu-item" : "fade-menu-item fade-menu-disabled"}
            onClick={() => {
              if (!live) return;
              onAdd(item.type);
              onClose();
            }}
          >
            {item.text}
          </div>
        </div>
      ))}
    </div>
  );
}
