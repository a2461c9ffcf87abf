// The words of the two missing-media dialogs. The boxes themselves are views; what they say
// follows from the counts alone.
import type { MissingMediaInfo } from "../model/loadProject";

export const MISSING_BULLET = "✕";

export interface MissingMediaTexts {
  heading: string;
  text: string;
  hint: string;
  /** The Continue button's label; null when no file was found, so there is nothing to load. */
  continueLabel: string | null;
  cancelLabel: string;
}

export function missingMediaTexts({ missingFiles, availableCount, totalCount: n }: MissingMediaInfo): MissingMediaTexts {
  const m = missingFiles.length;
  const files = `media file${n > 1 ? "s" : ""}`;
  const none = availableCount === 0;
  return none
    ? {
        heading: "No media files found",
        text: `None of the ${n} ${files} in this project could be found at ${n > 1 ? "their" : "its"} original location.`,
        hint: "Make sure the media files are accessible, then try again.",
        continueLabel: null,
        cancelLabel: "Cancel",
      }
    : {
        heading: "Missing media files",
        text: `${m} of ${n} ${files} could not be found at ${m > 1 ? "their" : "its"} original location.`,
        hint: "You can load the project without the missing files, or cancel and restore them first.",
        continueLabel: `Load available (${availableCount})`,
        cancelLabel: "Cancel",
      };
}

/** The MissingFileDialog: the cue's name in bold, then MISSING_FILE_TEXT. */
export const MISSING_FILE_HEADING = "Missing file";
export const MISSING_FILE_TEXT = " could not be found on disk.";
export const MISSING_FILE_BUTTONS = { locate: "Locate", remove: "Remove", cancel: "Cancel" } as const;
