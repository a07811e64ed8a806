import type { SupabaseClient } from "@supabase/supabase-js";

export type FeedChannel = unknown;

/** What the feed needs from the backend: a private broadcast channel and the notifications table. */
export interface FeedBackend {
  refreshRealtimeAuth(): Promise<void>;
  subscribe(name: string, onNotification: (payload: unknown) => void, onStatus: (status: string) => void): FeedChannel;
  removeChannel(channel: FeedChannel): Promise<unknown>;
  fetchNotifications(userId: string, sinceIso: string, limit: number): Promise<{ data: unknown[] | null; error: unknown }>;
}

type Channel = ReturnType<SupabaseClient["channel"]>;

export function supabaseFeedBackend(client: SupabaseClient): FeedBackend {
  return {
    async refreshRealtimeAuth() {
      await client.realtime.setAuth();
    },
    subscribe(name, onNotification, onStatus) {
      return client
        .channel(name, { config: { private: true } })
        .on("broadcast", { event: "notification" }, (message: { payload?: unknown }) => onNotification(message.payload))
        .subscribe((status) => onStatus(status));
    },
    removeChannel(channel) {
      return client.removeChannel(channel as Channel);
    },
    async fetchNotifications(userId, sinceIso, limit) {
      const { data, error } = await client
        .from("notifications")
        .select("id, type, data, created_at")
        .eq("profile_id", userId)
        .gte("created_at", sinceIso)
        .order("created_at", { ascending: false })
        .limit(limit);
      return { data: data as unknown[] | null, error };
    },
  };
}
