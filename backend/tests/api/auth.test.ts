import { createHash, randomBytes } from 'node:crypto';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { testInstance } from './instance';
import { backendEnv, newClient, raw, signJwt, signUp, uniqueEmail } from './helpers';
import { send, signInAs, type Caller } from './callers';
import { sql } from './database';
import { eventually } from './live-client';
import { startOwnGateway } from './own-gateway';

const callback = 'com.bramblewicks.korvane.gym.desktop://auth/callback';

describe('accounts and sessions', () => {
  it('signs up with metadata, signs in, refreshes with rotation and reads the user', async () => {
    const client = newClient();
    const email = uniqueEmail('Ana');
    const signUpAnswer = await client.auth.signUp({
      email,
      password: 'secret-pass',
      options: { data: { full_name: 'Ana Díaz', role: 'trainer' } },
    });
    expect(signUpAnswer.error).toBeNull();
    const session = signUpAnswer.data.session!;
    expect(session.token_type).toBe('bearer');
    expect(session.expires_in).toBeGreaterThan(0);
    expect(session.user.email).toBe(email.toLowerCase());

    const { data: profile } = await client.from('profiles').select('full_name, role, email').eq('id', session.user.id).single();
    expect(profile).toEqual({ full_name: 'Ana Díaz', role: 'trainer', email: email.toLowerCase() });

    const other = newClient();
    const signIn = await other.auth.signInWithPassword({ email, password: 'secret-pass' });
    expect(signIn.error).toBeNull();
    const firstRefresh = signIn.data.session!.refresh_token;

    const refreshed = await other.auth.refreshSession();
    expect(refreshed.error).toBeNull();
    expect(refreshed.data.session!.refresh_token).not.toBe(firstRefresh);
    const { data: user } = await other.auth.getUser();
    expect(user.user?.id).toBe(session.user.id);

    // The rotated-out token no longer works.
    const reuse = await newClient().auth.refreshSession({ refresh_token: firstRefresh });
    expect(reuse.error?.message).toBe('Invalid Refresh Token: Already Used');
  });

  it('gives the texts the front-end maps for wrong passwords and taken e-mails', async () => {
    const user = await signUp('Bo');
    const wrong = await newClient().auth.signInWithPassword({ email: user.email, password: 'not-it' });
    expect(wrong.error?.message).toBe('Invalid login credentials');
    expect(wrong.error?.code).toBe('invalid_credentials');
    const unknown = await newClient().auth.signInWithPassword({ email: uniqueEmail('nobody'), password: 'whatever1' });
    expect(unknown.error?.message).toBe('Invalid login credentials');
    const again = await newClient().auth.signUp({ email: user.email, password: 'another-pass' });
    expect(again.error?.message).toBe('User already registered');
    const weak = await newClient().auth.signUp({ email: uniqueEmail('weak'), password: '123' });
    expect(weak.error?.code).toBe('weak_password');
  });

  it('changes e-mail and password, and logs out', async () => {
    const user = await signUp('Cy');
    const newEmail = uniqueEmail('cy-new');
    const changed = await user.client.auth.updateUser({ email: newEmail, password: 'brand-new-pass' });
    expect(changed.error).toBeNull();
    expect(changed.data.user?.email).toBe(newEmail);
    const signIn = await newClient().auth.signInWithPassword({ email: newEmail, password: 'brand-new-pass' });
    expect(signIn.error).toBeNull();
    const old = await newClient().auth.signInWithPassword({ email: user.email, password: user.password });
    expect(old.error?.message).toBe('Invalid login credentials');

    const token = signIn.data.session!.access_token;
    const signedIn = newClient();
    await signedIn.auth.setSession({ access_token: token, refresh_token: signIn.data.session!.refresh_token });
    expect((await signedIn.auth.signOut({ scope: 'global' })).error).toBeNull();
    const after = await raw('/auth/v1/user', { token });
    expect(after.status).toBe(403);
    expect((await after.json()).code).toBe('session_not_found');
  });

  it.each([
    ['seven letters', 'abcdefg', 'weak_password'],
    ['seven letters of more than eight bytes', 'ñandúés', 'weak_password'],
    ['eight letters', 'abcdefgh', null],
  ])('holds sign-up and a password change with %s to the eight-character minimum', async (_label, password, code) => {
    const signup = await newClient().auth.signUp({ email: uniqueEmail('short'), password });
    expect(signup.error?.code ?? null).toBe(code);
    const user = await signUp('Shorter');
    const change = await user.client.auth.updateUser({ password });
    expect(change.error?.code ?? null).toBe(code);
    const signIn = await newClient().auth.signInWithPassword({ email: user.email, password });
    expect(signIn.error === null).toBe(code === null);
  });

  it('refuses forged, expired and role-raised tokens', async () => {
    const user = await signUp('Di');
    const claims = JSON.parse(Buffer.from(user.accessToken.split('.')[1], 'base64url').toString());
    const now = Math.floor(Date.now() / 1000);
    const cases = [
      { name: 'foreign secret', token: signJwt(claims, 'x'.repeat(48)), code: 'PGRST301' },
      { name: 'expired', token: signJwt({ ...claims, exp: now - 10 }), code: 'PGRST303' },
      { name: 'service role', token: signJwt({ ...claims, role: 'service_role' }), code: 'PGRST301' },
      { name: 'garbage', token: 'abc.def.ghi', code: 'PGRST301' },
    ];
    for (const c of cases) {
      const res = await raw('/rest/v1/profiles?select=id', { token: c.token });
      expect(res.status, c.name).toBe(401);
      expect((await res.json()).code, c.name).toBe(c.code);
      const userRes = await raw('/auth/v1/user', { token: c.token });
      expect(userRes.status, c.name).toBe(403);
    }
    const noKey = await fetch(`${backendEnv().url}/rest/v1/profiles`);
    expect(noKey.status).toBe(401);
  });

  it('runs the PKCE round trip through the local sign-in page, each code once', async () => {
    const user = await signUp('Ed');
    const pkce = newClient({ flowType: 'pkce' });
    const started = await pkce.auth.signInWithOAuth({
      provider: 'google',
      options: { redirectTo: callback, skipBrowserRedirect: true },
    });
    expect(started.error).toBeNull();
    const authorizeUrl = new URL(started.data.url!);
    const page = await fetch(authorizeUrl);
    expect(page.status).toBe(200);
    const html = await page.text();
    expect(html).toContain('Sign in with google');

    const form = new URLSearchParams();
    for (const [, name, value] of html.matchAll(/type="hidden" name="([^"]+)" value="([^"]*)"/g)) {
      form.set(name, value.replace(/&amp;/g, '&').replace(/&quot;/g, '"'));
    }
    form.set('email', user.email);
    form.set('password', user.password);
    form.set('decision', 'allow');
    const submitted = await fetch(`${backendEnv().url}/auth/v1/authorize`, {
      method: 'POST',
      body: form,
      redirect: 'manual',
    });
    expect(submitted.status).toBe(302);
    const location = new URL(submitted.headers.get('location')!);
    expect(`${location.protocol}//${location.host}${location.pathname}`).toBe(callback);
    const code = location.searchParams.get('code')!;

    const exchanged = await pkce.auth.exchangeCodeForSession(code);
    expect(exchanged.error).toBeNull();
    expect(exchanged.data.user?.id).toBe(user.id);

    const replay = await raw('/auth/v1/token?grant_type=pkce', {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ auth_code: code, code_verifier: 'x'.repeat(43) }),
    });
    expect(replay.status).toBe(404);
  });

  it('checks the verifier, refuses foreign return addresses and reports a cancel as an error', async () => {
    const user = await signUp('Flo');
    const verifier = randomBytes(32).toString('base64url');
    const challenge = createHash('sha256').update(verifier).digest('base64url');
    const base = { provider: 'apple', redirect_to: callback, code_challenge: challenge, code_challenge_method: 's256' };

    const foreign = await fetch(
      `${backendEnv().url}/auth/v1/authorize?${new URLSearchParams({ ...base, redirect_to: 'https://evil.example/cb' })}`,
      { redirect: 'manual' },
    );
    expect(foreign.status).toBe(400);

    const post = (extra: Record<string, string>) =>
      fetch(`${backendEnv().url}/auth/v1/authorize`, {
        method: 'POST',
        body: new URLSearchParams({ ...base, ...extra }),
        redirect: 'manual',
      });
    const cancelled = new URL((await post({ decision: 'deny' })).headers.get('location')!);
    expect(cancelled.searchParams.get('error')).toBe('access_denied');
    expect(cancelled.searchParams.get('error_description')).toBeTruthy();

    const wrongPassword = await post({ decision: 'allow', email: user.email, password: 'nope-nope' });
    expect(wrongPassword.status).toBe(200);
    expect(await wrongPassword.text()).toContain('Invalid login credentials');

    // The plain method compares the verifier itself.
    const plainVerifier = randomBytes(32).toString('base64url');
    const plain = await post({ decision: 'allow', email: user.email, password: user.password, code_challenge: plainVerifier, code_challenge_method: 'plain' });
    const plainCode = new URL(plain.headers.get('location')!).searchParams.get('code')!;
    const plainSession = await raw('/auth/v1/token?grant_type=pkce', {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ auth_code: plainCode, code_verifier: plainVerifier }),
    });
    expect(plainSession.status).toBe(200);
    expect((await plainSession.json()).user.id).toBe(user.id);

    const ok = await post({ decision: 'allow', email: user.email, password: user.password });
    const code = new URL(ok.headers.get('location')!).searchParams.get('code')!;
    const badVerifier = await raw('/auth/v1/token?grant_type=pkce', {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ auth_code: code, code_verifier: randomBytes(32).toString('base64url') }),
    });
    expect(badVerifier.status).toBe(403);
  });

  it('accepts a recovery request for any address without telling which exist; the logged link signs in once', async () => {
    const user = await signUp('Gil');
    expect((await newClient().auth.resetPasswordForEmail(user.email, { redirectTo: callback })).error).toBeNull();
    const log = readFileSync(path.join(testInstance().dir, 'backend.log'), 'utf8');
    const line = log.split('\n').reverse().find((l) => l.includes(`password reset link for ${user.email.toLowerCase()}`))!;
    const link = line.slice(line.indexOf('http'));
    const opened = await fetch(link, { redirect: 'manual' });
    expect(opened.status).toBe(302);
    const fragment = new URLSearchParams(new URL(opened.headers.get('location')!).hash.slice(1));
    expect(fragment.get('type')).toBe('recovery');
    const recovered = newClient();
    await recovered.auth.setSession({ access_token: fragment.get('access_token')!, refresh_token: fragment.get('refresh_token')! });
    expect((await recovered.auth.updateUser({ password: 'after-recovery' })).error).toBeNull();
    expect((await newClient().auth.signInWithPassword({ email: user.email, password: 'after-recovery' })).error).toBeNull();
    const reused = await fetch(link, { redirect: 'manual' });
    expect(new URL(reused.headers.get('location')!).hash).toContain('error=access_denied');

    expect((await newClient().auth.resetPasswordForEmail(uniqueEmail('ghost'))).error).toBeNull();
    const tooSoon = await newClient().auth.resetPasswordForEmail(user.email);
    expect(tooSoon.error?.message).toMatch(/^For security purposes/);
  });
});

describe('sign-up and sign-in limits', () => {
  const password = 'correct horse 1';
  const signUpFrom = (base: string, localAddress: string) =>
    send('POST', '/auth/v1/signup', JSON.stringify({ email: uniqueEmail('burst'), password }), { localAddress }, { base });

  it.each([
    { limit: 'per address', flags: ['--signups-per-address', '2', '--signups-overall', '1000'], bystanderCode: null },
    { limit: 'overall', flags: ['--signups-per-address', '1000', '--signups-overall', '2'], bystanderCode: 'over_request_rate_limit' },
  ])('refuses a burst of sign-ups beyond the $limit limit with the hosted 429, then lets one in again', async ({ flags, bystanderCode }) => {
    const gateway = await startOwnGateway(['--pool', '2', ...flags, '--signup-window-seconds', '30']);
    try {
      const burst = await Promise.all(Array.from({ length: 12 }, () => signUpFrom(gateway.url, '127.0.0.2')));
      expect(burst.map((a) => a.status).filter((s) => s !== 200 && s !== 429)).toEqual([]);
      const refused = burst.find((a) => a.status === 429)!;
      expect(refused).toBeDefined();
      expect(JSON.parse(refused.text)).toEqual({
        code: 'over_request_rate_limit', error_code: 'over_request_rate_limit', msg: 'Request rate limit reached',
      });
      expect(Number(refused.headers['retry-after'])).toBeGreaterThan(0);

      // Another address, through the client library the app uses.
      const answer = await newClient({ url: gateway.url }).auth.signUp({ email: uniqueEmail('bystander'), password });
      expect(answer.error?.code ?? null).toBe(bystanderCode);
      if (bystanderCode) expect(answer.error?.status).toBe(429);

      await eventually(async () => (await signUpFrom(gateway.url, '127.0.0.2')).status === 200, 'a sign-up let in again', 40_000);
    } finally {
      await gateway.stop();
    }
  });

  it.each<[string, Caller]>([
    ['another loopback address', { localAddress: '127.0.0.2' }],
    ['a page of another origin', { origin: 'https://app.example' }],
  ])('lets the right password in from %s while the account is throttled for the guesser', async (_label, owner) => {
    const user = await signUp('Targeted');
    const guesser: Caller = { origin: 'https://guesser.example' };
    await eventually(async () => (await signInAs(guesser, user.email, 'wrong password')).status === 429, 'the guesser held up');
    expect((await signInAs(owner, user.email, user.password)).status).toBe(200);
    const stillHeld = await signInAs(guesser, user.email, user.password);
    expect(stillHeld.status).toBe(429);
    expect(JSON.parse(stillHeld.text).code).toBe('over_request_rate_limit');
  });

  it('keeps a caller that signed in rightly the account\'s own across a gateway restart, while made-up callers are held up', async () => {
    const user = await signUp('Restarted');
    const app: Caller = { origin: 'app://korvane-own' };
    let gateway = await startOwnGateway();
    try {
      expect((await signInAs(app, user.email, user.password, gateway.url)).status).toBe(200);
      await gateway.stop();
      gateway = await startOwnGateway();
      // More wrong guesses than the account's bar for all callers together, each from a caller made up for it.
      for (let batch = 0; batch < 14; batch++) {
        await Promise.all(Array.from({ length: 8 }, (_, i) =>
          signInAs({ origin: `https://made-up-${batch}-${i}.example` }, user.email, 'wrong password', gateway.url)));
      }
      expect((await signInAs({ origin: 'https://newcomer.example' }, user.email, user.password, gateway.url)).status).toBe(429);
      expect((await signInAs(app, user.email, user.password, gateway.url)).status).toBe(200);
    } finally {
      await gateway.stop();
    }
  }, 120_000);

  it('lets a browser that signed in on the sign-in page before in while a guesser there, without its cookie, is held up', async () => {
    const user = await signUp('Returning');
    const verifier = randomBytes(32).toString('base64url');
    const form = (email: string, pw: string) => new URLSearchParams({
      provider: 'google', redirect_to: callback, code_challenge: createHash('sha256').update(verifier).digest('base64url'),
      code_challenge_method: 's256', decision: 'allow', email, password: pw,
    }).toString();
    // Both come from the page itself, so both name its origin.
    const page = { origin: backendEnv().url };
    const submit = (caller: Caller, pw: string) =>
      send('POST', '/auth/v1/authorize', form(user.email, pw), caller, { contentType: 'application/x-www-form-urlencoded' });

    const first = await submit(page, user.password);
    expect(first.status).toBe(302);
    const setCookie = String(first.headers['set-cookie']);
    expect(setCookie).toMatch(/HttpOnly/);
    expect(setCookie).toMatch(/SameSite=Strict/);
    const cookie = setCookie.slice(0, setCookie.indexOf(';'));

    await eventually(async () => (await submit(page, 'wrong password')).status === 429, 'the guesser held up');
    expect((await submit(page, user.password)).status).toBe(429);
    expect((await submit({ ...page, cookie }, user.password)).status).toBe(302);
  });

  it('keeps a known account open while the same caller guesses at more unknown addresses than its bar allows', async () => {
    const user = await signUp('Known');
    const sprayer: Caller = { origin: `https://sprayer-${randomBytes(4).toString('hex')}.example` };
    const statuses: number[] = [];
    for (let batch = 0; batch < 33; batch++) {
      const answers = await Promise.all(Array.from({ length: 16 }, () => signInAs(sprayer, uniqueEmail('nobody'), 'wrong password')));
      statuses.push(...answers.map((a) => a.status));
    }
    expect(statuses).toContain(429);
    for (let i = 0; i < 5; i++) expect((await signInAs(sprayer, user.email, user.password)).status, `sign-in ${i}`).toBe(200);
    expect((await signInAs(sprayer, user.email, 'wrong password')).status).toBe(400);
  }, 180_000);  // five hundred password checks, slow on a busy machine

  it.each([
    ['a fullwidth k', (email: string) => email.replace('k', '\uFF4B')],
    ['an i followed by a combining dot', (email: string) => email.replace('i', 'i\u0307')],
  ])('refuses a new account, or a changed address, written with %s as a look-alike of another', async (_label, variant) => {
    const user = await signUp('kit');
    const lookalike = variant(user.email);
    expect(lookalike).not.toBe(user.email);
    const answer = await newClient().auth.signUp({ email: lookalike, password });
    expect(answer.error?.code).toBe('validation_failed');
    const other = await signUp('other');
    expect((await other.client.auth.updateUser({ email: lookalike })).error?.code).toBe('validation_failed');
  });

  it.each([
    ['a Kelvin sign for its k', (email: string) => email.replace('k', '\u212A')],
    ['a dotted capital I for its i', (email: string) => email.replace('i', '\u0130')],
    ['capitals', (email: string) => email.toUpperCase()],
  ])('counts guesses and reset requests at the address written with %s as ones at the account', async (_label, variant) => {
    const user = await signUp('kit');
    const lookalike = variant(user.email);
    expect(lookalike).not.toBe(user.email);
    const premise = await signInAs({}, lookalike, user.password);
    expect(premise.status, 'the lookalike signs in to the account').toBe(200);
    expect(JSON.parse(premise.text).user.id).toBe(user.id);

    for (let i = 0; i < 5; i++) expect((await signInAs({}, lookalike, 'wrong password')).status, `guess ${i}`).toBe(400);
    expect((await signInAs({}, user.email, user.password)).status).toBe(429);

    expect((await newClient().auth.resetPasswordForEmail(user.email)).error).toBeNull();
    const again = await newClient().auth.resetPasswordForEmail(lookalike);
    expect(again.error?.status, 'a second reset link for the account within the minute').toBe(429);
  });

  it.each([
    ['a right-to-left override', '\u202E'],
    ['a first strong isolate', '\u2068'],
    ['a left-to-right mark', '\u200E'],
    ['a zero-width space', '\u200B'],
    ['a zero-width joiner', '\u200D'],
    ['a byte order mark', '\uFEFF'],
    ['a soft hyphen', '\u00AD'],
  ])('refuses an e-mail holding %s at sign-up and at an address change', async (_label, hidden) => {
    const email = uniqueEmail('hidden').replace('@', `${hidden}@`);
    const signup = await newClient().auth.signUp({ email, password });
    expect(signup.error?.status).toBe(400);
    expect(signup.error?.code).toBe('validation_failed');
    expect(signup.error?.message).toMatch(/invisible or text-direction characters/);

    const user = await signUp('Changing');
    const change = await user.client.auth.updateUser({ email });
    expect(change.error?.code).toBe('validation_failed');
    const stored = `select count(*) from auth.users where email like '%' || chr(${hidden.codePointAt(0)}) || '%'`;
    expect(sql(stored)).toBe('0');
  });
});
