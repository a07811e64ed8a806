import { readdirSync } from 'node:fs';
import nodePath from 'node:path';
import { addMember, backendEnv, ownerWithGym, raw, signUp } from './helpers';
import { testInstance } from './instance';

// Stored versions on the gateway's disk: a replaced or removed object must not leave its old file behind.
function storedFiles(): number {
  try {
    return readdirSync(nodePath.join(testInstance().dir, 'storage', 'objects')).length;
  } catch {
    return 0;
  }
}

// The leading bytes that make a file of each type what it claims to be.
const SIGNATURES: Record<string, Array<[number, number[]]>> = {
  'image/png': [[0, [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]]],
  'image/jpeg': [[0, [0xff, 0xd8, 0xff]]],
  'image/webp': [[0, [0x52, 0x49, 0x46, 0x46]], [8, [0x57, 0x45, 0x42, 0x50]]],
};

function imageBytes(bytes: number, type = 'image/png', fill = 7): Uint8Array {
  const data = new Uint8Array(bytes).fill(fill);
  for (const [offset, signature] of SIGNATURES[type] ?? []) data.set(signature, offset);
  return data;
}

function image(bytes: number, type = 'image/png', fill = 7): Blob {
  return new Blob([imageBytes(bytes, type, fill)], { type });
}

/** Bytes that are no image at all, sent under an image type. */
function disguised(bytes: number, type: string): Blob {
  return new Blob([new Uint8Array(bytes).fill(7)], { type });
}

async function publicRead(url: string) {
  const res = await fetch(url);
  return { status: res.status, type: res.headers.get('content-type'), body: new Uint8Array(await res.arrayBuffer()) };
}

describe('storage', () => {
  it('uploads an avatar, replaces it, serves it publicly and removes it', async () => {
    const user = await signUp('Avatar');
    const bucket = user.client.storage.from('avatars');
    const path = `${user.id}/avatar.png`;
    const filesBefore = storedFiles();

    const first = await bucket.upload(path, image(64, 'image/png', 1), { upsert: true });
    expect(first.error).toBeNull();
    expect(first.data?.path).toBe(path);
    const url = bucket.getPublicUrl(path).data.publicUrl;
    expect(url).toBe(`${backendEnv().url}/storage/v1/object/public/avatars/${path}`);
    let read = await publicRead(`${url}?v=1`);
    expect(read).toMatchObject({ status: 200, type: 'image/png' });
    expect(read.body).toEqual(imageBytes(64, 'image/png', 1));

    // Without upsert an existing object stays; with it the new bytes replace the old ones.
    const clash = await bucket.upload(path, image(10, 'image/png', 2));
    expect(clash.error?.message).toBe('The resource already exists');
    expect((await bucket.upload(path, image(32, 'image/webp', 3), { upsert: true })).error).toBeNull();
    read = await publicRead(url);
    expect(read.type).toBe('image/webp');
    expect(read.body).toEqual(imageBytes(32, 'image/webp', 3));
    expect(storedFiles()).toBe(filesBefore + 1);

    const removed = await bucket.remove([`${user.id}/avatar.png`, `${user.id}/avatar.jpg`, `${user.id}/avatar.webp`]);
    expect(removed.error).toBeNull();
    expect(removed.data!.map((o) => o.name)).toEqual([path]);
    expect((await publicRead(url)).status).toBe(404);
    expect(storedFiles()).toBe(filesBefore);
  });

  it('keeps every user out of other users\' folders', async () => {
    const owner = await signUp('Mine');
    const intruder = await signUp('Intruder');
    const path = `${owner.id}/avatar.png`;
    expect((await owner.client.storage.from('avatars').upload(path, image(16), { upsert: true })).error).toBeNull();

    const overwrite = await intruder.client.storage.from('avatars').upload(path, image(16, 'image/png', 9), { upsert: true });
    expect(overwrite.error).not.toBeNull();
    expect((overwrite.error as { status?: number }).status).toBe(403);
    const planted = await intruder.client.storage.from('avatars').upload(`${owner.id}/other.png`, image(16), { upsert: true });
    expect((planted.error as { status?: number }).status).toBe(403);
    const removed = await intruder.client.storage.from('avatars').remove([path, `${intruder.id}/avatar.png`]);
    expect((removed.error as { status?: number }).status).toBe(403);

    const read = await publicRead(owner.client.storage.from('avatars').getPublicUrl(path).data.publicUrl);
    expect(read.body).toEqual(imageBytes(16));
  });

  it('enforces the size and type limits of each bucket', async () => {
    const user = await signUp('Limits');
    const { owner, gymId } = await ownerWithGym('Logo');
    const avatars = user.client.storage.from('avatars');
    const logos = owner.client.storage.from('gym-logos');
    const cases: Array<[string, Promise<{ error: unknown }>, number | null]> = [
      ['an avatar of exactly 2 MiB', avatars.upload(`${user.id}/avatar.jpg`, image(2097152, 'image/jpeg'), { upsert: true }), null],
      ['an avatar one byte larger', avatars.upload(`${user.id}/avatar.png`, image(2097153), { upsert: true }), 413],
      ['a GIF avatar', avatars.upload(`${user.id}/avatar.gif`, image(10, 'image/gif'), { upsert: true }), 415],
      ['a logo of exactly 1 MiB', logos.upload(`${gymId}/logo.png`, image(1048576), { upsert: true }), null],
      ['a logo one byte larger', logos.upload(`${gymId}/logo.png`, image(1048577), { upsert: true }), 413],
      ['an avatar sent as PNG whose bytes are no image', avatars.upload(`${user.id}/avatar.png`, disguised(64, 'image/png'), { upsert: true }), 415],
      ['an avatar sent as WebP holding JPEG bytes', avatars.upload(`${user.id}/avatar.webp`, new Blob([imageBytes(64, 'image/jpeg')], { type: 'image/webp' }), { upsert: true }), 415],
      ['a logo sent as JPEG whose bytes are no image', logos.upload(`${gymId}/logo.png`, disguised(64, 'image/jpeg'), { upsert: true }), 415],
      ['a WebP logo', logos.upload(`${gymId}/logo.png`, image(64, 'image/webp'), { upsert: true }), null],
    ];
    for (const [label, pending, status] of cases) {
      const { error } = await pending;
      expect(error ? (error as { status?: number }).status : null, label).toBe(status);
    }
  });

  it('takes a gym\'s logo only from its owners and admins', async () => {
    const { owner, gymId } = await ownerWithGym('Logos');
    const practitioner = await signUp('LogoPrac');
    await addMember(owner, gymId, practitioner, 'practitioner');
    const stranger = await ownerWithGym('Stranger');
    const path = `${gymId}/logo.png`;
    expect((await owner.client.storage.from('gym-logos').upload(path, image(100), { upsert: true })).error).toBeNull();
    for (const who of [practitioner, stranger.owner]) {
      const { error } = await who.client.storage.from('gym-logos').upload(path, image(100, 'image/png', 1), { upsert: true });
      expect((error as { status?: number }).status).toBe(403);
    }
    const notAGym = await owner.client.storage.from('gym-logos').upload('not-a-gym/logo.png', image(10), { upsert: true });
    expect((notAGym.error as { status?: number }).status).toBe(403);
    const removedByPractitioner = await practitioner.client.storage.from('gym-logos').remove([path]);
    expect((removedByPractitioner.error as { status?: number }).status).toBe(403);
    expect((await owner.client.storage.from('gym-logos').remove([path])).data).toHaveLength(1);
  });

  it('stops serving a deleted account\'s avatar and deletes its file', async () => {
    const leaving = await signUp('Leaving');
    const staying = await signUp('Staying');
    const path = `${leaving.id}/avatar.png`;
    expect((await leaving.client.storage.from('avatars').upload(path, image(20), { upsert: true })).error).toBeNull();
    const filesBefore = storedFiles();
    expect((await leaving.client.rpc('delete_account')).error).toBeNull();
    expect((await publicRead(leaving.client.storage.from('avatars').getPublicUrl(path).data.publicUrl)).status).toBe(404);
    // The file goes with the next storage write.
    expect((await staying.client.storage.from('avatars').upload(`${staying.id}/avatar.png`, image(20), { upsert: true })).error).toBeNull();
    expect(storedFiles()).toBe(filesBefore);
  });

  it('answers malformed and unsigned requests with errors and writes nothing', async () => {
    const user = await signUp('Bad');
    const form = () => {
      const f = new FormData();
      f.append('', image(10), 'blob');
      return f;
    };
    const cases: Array<[string, Promise<Response>, number]> = [
      ['a climbing name', raw(`/storage/v1/object/avatars/${user.id}/..%2F..%2Fescape.png`, { method: 'POST', body: form(), token: user.accessToken }), 400],
      ['an unknown bucket', raw(`/storage/v1/object/nope/${user.id}/a.png`, { method: 'POST', body: form(), token: user.accessToken }), 404],
      ['the anon key alone', raw(`/storage/v1/object/avatars/${user.id}/a.png`, { method: 'POST', body: form() }), 403],
      ['a broken form', raw(`/storage/v1/object/avatars/${user.id}/a.png`, { method: 'POST', body: '--x\r\nbroken', headers: { 'content-type': 'multipart/form-data; boundary=x' }, token: user.accessToken }), 400],
    ];
    for (const [label, pending, status] of cases) {
      const res = await pending;
      expect(res.status, label).toBe(status);
      expect(await res.json(), label).toHaveProperty('message');
    }
    expect((await fetch(`${backendEnv().url}/storage/v1/object/public/avatars/${user.id}/a.png`)).status).toBe(404);
  });
});
