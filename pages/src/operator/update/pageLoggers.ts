// Page-wide loggers of what nobody caught, attached once when the page's script loads. They only
// log; the operator sees nothing of it.
export function attachPageLoggers(target: Window = window): void {
  target.addEventListener("unhandledrejection", (event: PromiseRejectionEvent) =>
    console.error("[Vantor] Unhandled promise rejection:", event.reason),
  );
  target.addEventListener("error", (event: ErrorEvent) => console.error("[Vantor] Uncaught error:", event.error ?? event.message));
}
