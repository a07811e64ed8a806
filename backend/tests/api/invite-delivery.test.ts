import { FunctionsHttpError } from '@supabase/supabase-js';
import { randomUUID } from 'node:crypto';
import { addMember, newClient, ownerWithGym, signUp } from './helpers';
import { sql } from './database';

async function invite(owner: Awaited<ReturnType<typeof ownerWithGym>>['owner'], gymId: string) {
  const { data, error } = await owner.client.rpc('create_gym_invite', { p_gym_id: gymId, p_email: `${randomUUID().slice(0, 8)}@example.test`, p_role: 'practitioner' });
  expect(error).toBeNull();
  return data as { id: string };
}

async function status(error: unknown) {
  expect(error).toBeInstanceOf(FunctionsHttpError);
  const response = (error as FunctionsHttpError).context as Response;
  return { status: response.status, message: ((await response.json()) as { message: string }).message };
}

describe('the send-gym-invite function', () => {
  it('hands a sendable invitation back for its link, without mail', async () => {
    const { owner, gymId } = await ownerWithGym('Inv');
    const { id } = await invite(owner, gymId);
    const { data, error } = await owner.client.functions.invoke('send-gym-invite', { body: { inviteId: id, locale: 'es' } });
    expect(error).toBeNull();
    expect(typeof data.delivery).toBe('string');
    expect(data.delivery).not.toBe('resend');
  });

  it('refuses invitations the caller may not send', async () => {
    const { owner, gymId } = await ownerWithGym('InvRefuse');
    const practitioner = await signUp('InvPrac');
    await addMember(owner, gymId, practitioner, 'practitioner');
    const other = await ownerWithGym('InvOther');
    const { id } = await invite(owner, gymId);
    const used = await invite(owner, gymId);
    const expired = await invite(owner, gymId);
    sql(`update gym_invites set accepted_at = now() where id = '${used.id}';
         update gym_invites set expires_at = now() - interval '1 minute' where id = '${expired.id}'`);

    const cases: Array<[string, ReturnType<typeof newClient>, Record<string, unknown>, number, string]> = [
      ['a practitioner of the gym', practitioner.client, { inviteId: id, locale: 'en' }, 403, 'NOT_GYM_ADMIN'],
      ['another gym\'s owner', other.owner.client, { inviteId: id, locale: 'en' }, 403, 'NOT_GYM_ADMIN'],
      ['an unknown invitation', owner.client, { inviteId: randomUUID(), locale: 'en' }, 400, 'INVITE_NOT_FOUND'],
      ['an accepted invitation', owner.client, { inviteId: used.id, locale: 'en' }, 400, 'INVITE_ALREADY_USED'],
      ['an expired invitation', owner.client, { inviteId: expired.id, locale: 'it' }, 400, 'INVITE_EXPIRED'],
      ['no session', newClient(), { inviteId: id, locale: 'en' }, 401, 'NOT_AUTHENTICATED'],
      ['a malformed id', owner.client, { inviteId: 'x; drop table gym_invites', locale: 'en' }, 400, 'inviteId must be the invitation\'s id'],
    ];
    for (const [label, client, body, code, message] of cases) {
      const { error } = await client.functions.invoke('send-gym-invite', { body });
      expect(await status(error), label).toEqual({ status: code, message });
    }
  });
});

describe('account deletion', () => {
  it('refuses while the user owns a gym, then deletes the account and signs it out', async () => {
    const { owner, gymId } = await ownerWithGym('Leaving');
    const refused = await owner.client.rpc('delete_account');
    expect(refused.error?.code).toBe('23503');

    const member = await signUp('Member');
    await addMember(owner, gymId, member, 'practitioner');
    expect((await member.client.rpc('delete_account')).error).toBeNull();
    expect((await member.client.auth.signOut()).error).toBeNull();
    expect(await member.client.auth.getSession()).toMatchObject({ data: { session: null } });

    const again = await newClient().auth.signInWithPassword({ email: member.email, password: member.password });
    expect(again.error?.message).toBe('Invalid login credentials');
    const { data: staff } = await owner.client.from('gym_memberships').select('profile_id').eq('gym_id', gymId);
    expect(staff!.map((m) => m.profile_id)).toEqual([owner.id]);
  });
});
