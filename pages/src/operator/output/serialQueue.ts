// Runs operations one at a time in call order. Each caller gets its own operation's outcome;
// a failure never blocks the operations queued after it.

export interface SerialQueue {
  run<T>(op: () => Promise<T>): Promise<T>;
}

export function createSerialQueue(): SerialQueue {
  let tail: Promise<unknown> = Promise.resolve();
  return {
    run<T>(op: () => Promise<T>): Promise<T> {
      const result = tail.then(op);
      tail = result.catch(() => {});
      return result;
    },
  };
}
