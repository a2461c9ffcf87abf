// Guards the operator window against its own render faults: a failing render replaces the window
// with a recovery screen. "Try to recover" builds the window anew (its state as at page load, its
// start-up work run again); "Reload app" reloads the page. Errors of event handlers, timers and
// asynchronous work never come here; the page loggers record those.
import { Component, type CSSProperties, type ErrorInfo, type ReactNode } from "react";

interface ErrorBoundaryState {
  hasError: boolean;
  error: unknown;
}

/** The message of a caught value, or "Unknown error" when it carries none. */
export function errorMessage(error: unknown): string {
  const message = typeof error === "object" && error !== null ? (error as { message?: unknown }).message : undefined;
  return typeof message === "string" && message !== "" ? message : "Unknown error";
}

const screen: CSSProperties = {
  position: "fixed",
  inset: 0,
  zIndex: 2147483647,
  background: "#0d0d14",
  color: "#fff",
  fontFamily: "'Segoe UI', system-ui, sans-serif",
  display: "flex",
  flexDirection: "column",
  alignItems: "center",
  justifyContent: "center",
  gap: 16,
  padding: 40,
};
const title: CSSProperties = { fontSize: 24, fontWeight: 700 };
const heading: CSSProperties = { color: "#ff5252", fontSize: 14, fontWeight: 600 };
const message: CSSProperties = {
  color: "#666",
  background: "#111",
  fontSize: 12,
  fontFamily: "Consolas, monospace",
  maxWidth: 500,
  textAlign: "center",
  padding: "12px 16px",
  borderRadius: 6,
  overflowWrap: "break-word",
  wordBreak: "break-word",
};
const buttons: CSSProperties = { display: "flex", gap: 12, marginTop: 8 };
const button: CSSProperties = { borderRadius: 6, padding: "8px 20px", cursor: "pointer", fontSize: 13 };
const recoverButton: CSSProperties = { ...button, background: "#4a6cf7", color: "#fff", border: "none", fontWeight: 600 };
const reloadButton: CSSProperties = { ...button, background: "#1a1a28", color: "#aaa", border: "1px solid #333" };

export class ErrorBoundary extends Component<{ children: ReactNode }, ErrorBoundaryState> {
  state: ErrorBoundaryState = { hasError: false, error: null };

  static getDerivedStateFromError(error: unknown): ErrorBoundaryState {
    return { hasError: true, error };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error("[Vantor] Uncaught render error:", error, info.componentStack);
  }

  handleRecover = (): void => {
    this.setState({ hasError: false, error: null });
  };

  handleReload = (): void => {
    window.location.reload();
  };

  render(): ReactNode {
    if (!this.state.hasError) return this.props.children;
    return (
      <div style={screen} role="alert">
        <div style={title}>Vantor</div>
        <div style={heading}>An unexpected error occurred</div>
        <div style={message}>{errorMessage(this.state.error)}</div>
        <div style={buttons}>
          <button style={recoverButton} onClick={this.handleRecover}>
            Try to recover
          </button>
          <button style={reloadButton} onClick={this.handleReload}>
            Reload app
          </button>
        </div>
      </div>
    );
  }
}
