// The About box. It has its own backdrop (not a modal dialog), so the shortcuts stay live.
const APP_VERSION = __VANTOR_VERSION__;
const AUTHOR = "Zururezur";

export function CreditsPopup({ onClose }: { onClose: () => void }) {
  return (
    <div className="credits-overlay" onClick={onClose}>
      <div className="credits-popup" onClick={(e) => e.stopPropagation()}>
        <button className="credits-close" onClick={onClose}>
          ✕
        </button>
        <div className="credits-header">
          <span className="credits-logo">🎬</span>
          <h2>Vantor</h2>
          <span className="credits-version">v{APP_VERSION}</span>
        </div>
        <div className="credits-separator" />
        <div className="credits-content">
          <p className="credits-tagline">Professional media playback &amp; management</p>
          <div className="credits-section">
            <div className="credits-label">Developed by</div>
            <div className="credits-name">{AUTHOR}</div>
          </div>
        </div>
        <div className="credits-separator" />
        <div className="credits-footer">
          <span className="credits-flag">🇫🇷</span>
          <span className="credits-year">{new Date().getFullYear()}</span>
        </div>
      </div>
    </div>
  );
}
