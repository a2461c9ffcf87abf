// Output page: plays what the operator page sends it, on its own monitor.
export {};
