// Start of the operator page: the page-wide loggers first, then the window inside its error
// boundary, rendered in strict mode into the element with id "root".
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./App";
import { ErrorBoundary } from "./update/ErrorBoundary";
import { attachPageLoggers } from "./update/pageLoggers";
import "./styles/app.css";

attachPageLoggers();

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <ErrorBoundary>
      <App />
    </ErrorBoundary>
  </StrictMode>,
);
