// One caller of the gateway for the attacks: a loopback address of its own and, if given, a page's Origin header.
import http from 'node:http';

export function loopbackCaller(url, { anonKey, localAddress = '127.0.0.1', origin } = {}) {
  const agent = new http.Agent({ keepAlive: true, localAddress, maxSockets: 256 });
  const target = new URL(url);
  // The answer's status, or 0 when the connection failed.
  const post = (path, body) => new Promise((resolve) => {
    const text = JSON.stringify(body);
    const headers = { apikey: anonKey, Authorization: `Bearer ${anonKey}`, 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(text) };
    if (origin) headers.Origin = origin;
    const req = http.request({ host: target.hostname, port: target.port, path, method: 'POST', headers, agent }, (res) => {
      res.resume();
      res.on('end', () => resolve(res.statusCode));
    });
    req.on('error', () => resolve(0));
    req.end(text);
  });
  const signIn = (email, password) => post('/auth/v1/token?grant_type=password', { email, password });
  return { post, signIn, close: () => agent.destroy() };
}
