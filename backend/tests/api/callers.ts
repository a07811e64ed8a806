// Requests as a chosen caller: from another loopback address, or naming a page's origin the way a browser does.
import { request } from 'node:http';
import { backendEnv } from './helpers';

export interface Caller {
  /** The loopback address the request leaves from (127.0.0.1 unless given). */
  localAddress?: string;
  /** The Origin header a browser would add for the page it runs for. */
  origin?: string;
  cookie?: string;
}

export interface Answer {
  status: number;
  headers: Record<string, string | string[] | undefined>;
  text: string;
}

/** A request with the anon key to the gateway at `base` (the suite's own unless given). */
export function send(
  method: string,
  pathAndQuery: string,
  body: string,
  caller: Caller = {},
  extra: { base?: string; contentType?: string } = {},
): Promise<Answer> {
  const { url, anonKey } = backendEnv();
  const target = new URL(pathAndQuery, extra.base ?? url);
  const headers: Record<string, string> = {
    apikey: anonKey,
    'content-type': extra.contentType ?? 'application/json',
    'content-length': String(Buffer.byteLength(body)),
  };
  if (caller.origin) headers.origin = caller.origin;
  if (caller.cookie) headers.cookie = caller.cookie;
  return new Promise((resolve, reject) => {
    const req = request(
      { host: target.hostname, port: target.port, path: target.pathname + target.search, method, headers, localAddress: caller.localAddress },
      (res) => {
        let text = '';
        res.setEncoding('utf8');
        res.on('data', (chunk) => (text += chunk));
        res.on('end', () => resolve({ status: res.statusCode ?? 0, headers: res.headers, text }));
      },
    );
    req.on('error', reject);
    req.end(body);
  });
}

/** A password sign-in as `caller`. */
export function signInAs(caller: Caller, email: string, password: string, base?: string): Promise<Answer> {
  return send('POST', '/auth/v1/token?grant_type=password', JSON.stringify({ email, password }), caller, { base });
}
