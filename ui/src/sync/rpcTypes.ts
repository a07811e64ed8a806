/** A queued server-function call as read for replay. */
export interface RpcQueueEntry {
  id: string;
  fn: string;
  args: Record<string, unknown>;
  /** Time queued, ISO 8601 in UTC. */
  enqueuedAt: string;
  /** Insertion sequence of the queue: strictly increasing in the order calls were queued. */
  seq?: number;
}

export type RpcArgs = Record<string, unknown>;

/** The queued call a refusal belongs to. */
export interface RefusedCall {
  id: string;
  fn: string;
}

/** Records a refusal in the sync failure list; a refused queued call names itself. */
export type RecordFailure = (table: string, row: { id: string }, error: unknown, call?: RefusedCall) => void;

/** Remembers a refused call whose optimistic rows could not all be removed, so they are removed later. */
export type MarkUnremovedRows = (entry: RpcQueueEntry) => Promise<void>;

export type HardDeleteRow = (table: string, id: string) => Promise<void>;
export type DiscardPatientMadeFor = (entry: RpcQueueEntry) => Promise<void>;
export type DeleteMirrorRow = (table: string, id: string) => Promise<void>;

export function textArg(args: RpcArgs, key: string): string | null {
  const value = args[key];
  return typeof value === "string" && value !== "" ? value : null;
}
