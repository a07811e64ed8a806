import { randomUUID } from 'node:crypto';
import { type SupabaseClient } from '@supabase/supabase-js';
import { addMember, backendEnv, newClient, signJwt, signUp } from './helpers';
import { sql } from './database';
import { cuttableRelay, eventually, liveClient, subscribeFeed, upgradeStatus, type NotificationPayload } from './live-client';
import { book, servicesGym, upcomingAt } from './services-fixture';

const opened: SupabaseClient[] = [];
afterEach(async () => {
  for (const client of opened.splice(0)) await client.removeAllChannels();
});

async function live(...args: Parameters<typeof liveClient>) {
  const client = await liveClient(...args);
  opened.push(client);
  return client;
}

async function catchUp(client: SupabaseClient, userId: string, since: string) {
  const { data, error } = await client.from('notifications').select('id, type, data, created_at')
    .eq('profile_id', userId).gte('created_at', since).order('created_at', { ascending: false }).limit(200);
  expect(error).toBeNull();
  return data as NotificationPayload[];
}

describe('realtime notifications', () => {
  it('delivers a booking to the practitioner\'s own channel, the same notification the catch-up read returns', async () => {
    const g = await servicesGym();
    const client = await live(g.practitioner);
    const feed = subscribeFeed(client, g.practitioner.id);
    await eventually(() => feed.subscribedCount() === 1, 'subscribed');
    const since = new Date(Date.now() - 60_000).toISOString();

    const startsAt = upcomingAt(9);
    expect((await book(g.owner, { service: g.individual, practitioner: g.practitioner.id, startsAt, patient: g.patients[0] })).error).toBeNull();
    const delivered = await eventually(() => feed.received[0], 'the live notification');
    expect(delivered).toMatchObject({
      type: 'service_booked',
      data: { gymName: expect.any(String), patientName: 'Patient 0', serviceName: 'Massage' },
    });
    expect(new Date(delivered.data.startsAt as string).toISOString()).toBe(startsAt);
    expect(await catchUp(client, g.practitioner.id, since)).toEqual([delivered]);
  });

  it('refuses another user\'s private channel and an unsigned join', async () => {
    const victim = await signUp('Victim');
    const spy = await signUp('Spy');
    const spyClient = await live(spy);
    const feed = subscribeFeed(spyClient, victim.id);
    await eventually(() => feed.statuses.includes('CHANNEL_ERROR'), 'the refusal');
    expect(feed.subscribedCount()).toBe(0);

    const anonymous = await live(spy);
    await anonymous.auth.signOut({ scope: 'local' });
    await anonymous.realtime.setAuth(null);
    const unsigned = subscribeFeed(anonymous, spy.id);
    await eventually(() => unsigned.statuses.includes('CHANNEL_ERROR'), 'the unsigned refusal');
    expect(unsigned.subscribedCount()).toBe(0);
  });

  it('opens sockets only with a valid key and a known protocol version', async () => {
    const { anonKey } = backendEnv();
    const forged = signJwt({ role: 'anon' }, 'another-secret-that-is-long-enough-0123456789');
    const cases: Array<[string, string, number]> = [
      ['the anon key', `apikey=${anonKey}&vsn=2.0.0`, 101],
      ['the first protocol version', `apikey=${anonKey}&vsn=1.0.0`, 101],
      ['no key', 'vsn=2.0.0', 401],
      ['a forged key', `apikey=${forged}&vsn=2.0.0`, 401],
      ['an unknown version', `apikey=${anonKey}&vsn=9.9.9`, 400],
    ];
    for (const [label, query, status] of cases) expect(await upgradeStatus(query), label).toBe(status);
  });

  it('has the client rejoin when its token runs out, and a fresh token subscribes it again', async () => {
    const g = await servicesGym();
    const client = await live(g.practitioner);
    const since = new Date(Date.now() - 60_000).toISOString();
    const expiresAt = Math.floor(Date.now() / 1000) + 2;
    await client.realtime.setAuth(signJwt({ sub: g.practitioner.id, role: 'authenticated', aud: 'authenticated', exp: expiresAt }));
    const feed = subscribeFeed(client, g.practitioner.id);
    await eventually(() => feed.subscribedCount() === 1, 'subscribed');
    await eventually(() => Date.now() / 1000 > expiresAt + 0.5, 'the token to run out');

    await book(g.owner, { service: g.individual, practitioner: g.practitioner.id, startsAt: upcomingAt(9), patient: g.patients[0] });
    await eventually(() => feed.statuses.includes('CHANNEL_ERROR'), 'the cue to rejoin');
    const { data } = await client.auth.getSession();
    await client.realtime.setAuth(data.session!.access_token);
    await eventually(() => feed.subscribedCount() === 2, 'subscribed again');
    expect(feed.received).toEqual([]);
    expect((await catchUp(client, g.practitioner.id, since)).map((r) => r.type)).toEqual(['service_booked']);
  });

  it('delivers once what was written while the gateway\'s own database listener was cut off', async () => {
    const g = await servicesGym();
    const client = await live(g.practitioner);
    const feed = subscribeFeed(client, g.practitioner.id);
    await eventually(() => feed.subscribedCount() === 1, 'subscribed');
    const notify = (memberName: string) =>
      `insert into notifications (profile_id, type, data) values ('${g.practitioner.id}', 'membership_request', '{"memberName": "${memberName}"}')`;
    sql(`select pg_terminate_backend(pid) from pg_stat_activity
         where usename = 'authenticator' and (query = 'LISTEN realtime_messages' or query like '%FROM realtime.messages%');
         ${notify('while cut off')}`);
    await eventually(() => feed.received.length === 1, 'the message written while cut off');
    sql(notify('afterwards'));
    await eventually(() => feed.received.length >= 2, 'the next message');
    expect(feed.received.map((n) => n.data.memberName)).toEqual(['while cut off', 'afterwards']);
  });

  it('rejoins after a dropped connection, and the catch-up read returns what arrived meanwhile', async () => {
    const g = await servicesGym();
    const relay = await cuttableRelay();
    try {
      const client = await live(g.practitioner, relay.url);
      const feed = subscribeFeed(client, g.practitioner.id);
      await eventually(() => feed.subscribedCount() === 1, 'subscribed');
      const since = new Date(Date.now() - 60_000).toISOString();

      relay.cut();
      const missed = await book(g.owner, { service: g.individual, practitioner: g.practitioner.id, startsAt: upcomingAt(9), patient: g.patients[0] });
      expect(missed.error).toBeNull();
      relay.restore();
      await eventually(() => feed.subscribedCount() === 2, 'subscribed again');

      const rows = await catchUp(client, g.practitioner.id, since);
      expect(rows.map((r) => r.type)).toEqual(['service_booked']);
      expect(feed.received).toEqual([]);

      // Live delivery works again on the rejoined channel.
      await book(g.owner, { service: g.individual, practitioner: g.practitioner.id, startsAt: upcomingAt(11), patient: g.patients[1] });
      await eventually(() => feed.received.length === 1, 'the next live notification');
    } finally {
      await relay.close();
    }
  });
});

describe('notification triggers', () => {
  async function inbox(client: SupabaseClient, userId: string) {
    const { data } = await client.from('notifications').select('type, data').eq('profile_id', userId).order('created_at');
    return (data ?? []) as Array<{ type: string; data: Record<string, unknown> }>;
  }

  it('tells admins about join requests and accepted staff invitations, not the person who acted', async () => {
    const g = await servicesGym();
    const admin = await signUp('Admin', 'Ada Admin');
    const member = await signUp('Member', 'Mia Member');
    const staff = await signUp('Staff', 'Sam Staff');
    const { data: gym } = await g.owner.client.from('gyms').select('name').eq('id', g.gymId).single();
    await addMember(g.owner, g.gymId, admin, 'admin');
    await addMember(g.owner, g.gymId, member, 'client', 'pending');
    await g.owner.client.from('gym_memberships').insert({ id: randomUUID(), gym_id: g.gymId, profile_id: staff.id, role: 'practitioner', status: 'pending' });
    expect((await staff.client.rpc('accept_staff_invite', { p_gym_id: g.gymId, p_role: 'practitioner' })).error).toBeNull();

    expect(await inbox(admin.client, admin.id)).toEqual([
      { type: 'membership_request', data: { gymName: gym!.name, memberName: 'Mia Member' } },
      { type: 'staff_invite_accepted', data: { gymName: gym!.name, staffName: 'Sam Staff', role: 'practitioner' } },
    ]);
    // The join request is the member's own, so the owner hears of it too; the invitation was the owner's act.
    expect(await inbox(g.owner.client, g.owner.id)).toEqual([
      { type: 'membership_request', data: { gymName: gym!.name, memberName: 'Mia Member' } },
      { type: 'staff_invite_accepted', data: { gymName: gym!.name, staffName: 'Sam Staff', role: 'practitioner' } },
    ]);
    expect(await inbox(staff.client, staff.id)).toEqual([]);
    expect(await inbox(member.client, member.id)).toEqual([]);
  });

  it('tells the practitioner about bookings and cancellations by others, unless switched off', async () => {
    const g = await servicesGym();
    const own = await book(g.practitioner, { service: g.individual, practitioner: g.practitioner.id, startsAt: upcomingAt(9), patient: g.patients[0] });
    const byOwner = await book(g.owner, { service: g.individual, practitioner: g.practitioner.id, startsAt: upcomingAt(11), patient: g.patients[1] });
    await g.owner.client.rpc('cancel_service_attendance', { p_attendee_id: byOwner.attendeeId });
    await g.practitioner.client.rpc('cancel_service_attendance', { p_attendee_id: own.attendeeId });
    expect((await inbox(g.practitioner.client, g.practitioner.id)).map((n) => [n.type, n.data.patientName])).toEqual([
      ['service_booked', 'Patient 1'],
      ['service_cancelled', 'Patient 1'],
    ]);

    expect((await g.practitioner.client.rpc('merge_notification_prefs', { p_patch: { service_booked: false } })).error).toBeNull();
    await book(g.owner, { service: g.individual, practitioner: g.practitioner.id, startsAt: upcomingAt(13), patient: g.patients[2] });
    expect(await inbox(g.practitioner.client, g.practitioner.id)).toHaveLength(2);
  });

  it('tells admins when a booking fills the last seat of a class', async () => {
    const g = await servicesGym({ zone: 'Europe/Rome' });
    const instance = randomUUID();
    const { error } = await g.owner.client.from('gym_class_instances').insert({
      id: instance, gym_id: g.gymId, name: 'Spin', date: '2030-05-06', start_time: '18:30', duration_min: 45, max_capacity: 2, status: 'scheduled',
    });
    expect(error).toBeNull();
    const booking = (n: number) => `insert into gym_class_bookings (instance_id, profile_id, status)
                                    values ('${instance}', '${randomUUID()}', 'booked') ${n > 1 ? `, ('${instance}', '${randomUUID()}', 'booked')` : ''}`;
    sql(booking(1));
    expect(await inbox(g.owner.client, g.owner.id)).toEqual([]);
    sql(booking(1));
    sql(booking(1));  // over capacity: already full, no second notice
    const notices = await inbox(g.owner.client, g.owner.id);
    expect(notices).toHaveLength(1);
    expect(notices[0]).toMatchObject({ type: 'class_capacity_full', data: { className: 'Spin' } });
    // 18:30 in Rome on a summer day is 16:30 UTC.
    expect(new Date(notices[0].data.startsAt as string).toISOString()).toBe('2030-05-06T16:30:00.000Z');
  });

  it('keeps notifications private to their recipient', async () => {
    const g = await servicesGym();
    await book(g.owner, { service: g.individual, practitioner: g.practitioner.id, startsAt: upcomingAt(9), patient: g.patients[0] });
    expect(await inbox(g.practitioner.client, g.practitioner.id)).toHaveLength(1);
    expect(await inbox(g.owner.client, g.practitioner.id)).toEqual([]);
    expect(await inbox(newClient(), g.practitioner.id)).toEqual([]);
  });
});
