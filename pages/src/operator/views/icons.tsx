// Small inline icons of the views.

/** A circle whose left half is filled: the fade button. */
export function FadeIcon() {
  return (
    <svg className="fade-icon" width="13" height="13" viewBox="0 0 13 13" aria-hidden="true">
      <circle cx="6.5" cy="6.5" r="5.5" fill="none" stroke="currentColor" strokeWidth="1.2" />
      <path d="M6.5 1 A5.5 5.5 0 0 0 6.5 12 Z" fill="currentColor" />
    </svg>
  );
}

/** A T: the note button. */
export function NoteIcon() {
  return (
    <svg className="note-icon" width="13" height="13" viewBox="0 0 13 13" aria-hidden="true">
      <path d="M2 2.5 H11 M6.5 2.5 V11.5" stroke="currentColor" strokeWidth="1.6" strokeLinecap="round" />
    </svg>
  );
}

/** A gear: the configure button of a monitor row. */
export function GearIcon() {
  return (
    <svg width="14" height="14" viewBox="0 0 14 14" aria-hidden="true">
      <circle cx="7" cy="7" r="2" fill="none" stroke="currentColor" strokeWidth="1.3" />
      <path
        d="M7 1v2M7 11v2M1 7h2M11 7h2M2.8 2.8l1.4 1.4M9.8 9.8l1.4 1.4M2.8 11.2l1.4-1.4M9.8 4.2l1.4-1.4"
        stroke="currentColor"
        strokeWidth="1.3"
        strokeLinecap="round"
      />
    </svg>
  );
}
