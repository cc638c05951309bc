// Bots for the broadcast peer (server.js), the same load as `spire-bots --chat`: clients
// g = FIRST … FIRST+COUNT-1 of TOTAL, of which a SHARE publish RATE messages a second of BYTES
// bytes each. A message starts with its send time (CLOCK_MONOTONIC µs) and the sender's number:
// "<µs>:<g>:xxxx…". Latency is taken from that time at each receiver, the sender included.
//
//   node bot.js PORT FIRST COUNT TOTAL SHARE RATE BYTES WARM WIN DRAIN WITHIN_MS
//
// Connects its clients, prints "READY <connected> <failed>", waits for "GO <t0 µs>" on standard
// input, publishes from t0 to the window's end (t0+WARM … t0+WARM+WIN counts), waits DRAIN
// seconds and prints one JSON line: messages published in the window, received of them, received
// within WITHIN_MS, a latency histogram (bin: count; 10 µs bins to 100 ms, then 1 ms bins).
'use strict';
const { WebSocket } = require('ws');
const readline = require('readline');

const [PORT, FIRST, COUNT, TOTAL] = process.argv.slice(2, 6).map(Number);
const [SHARE, RATE, BYTES, WARM, WIN, DRAIN, WITHIN_MS] = process.argv.slice(6, 13).map(Number);

const nowUs = () => Number(process.hrtime.bigint() / 1000n);
const HBINS = 20000;
const hbin = (us) => (us < 0 ? 0 : us < 100000 ? Math.floor(us / 10) : Math.min(HBINS - 1, 10000 + Math.floor((us - 100000) / 1000)));
const hist = new Float64Array(HBINS);
let W0 = Infinity, W1 = Infinity;
let published = 0, received = 0, within = 0, dropped = 0;

// The same choice of publishers as spire-bots: an even spread of SHARE over 0 … TOTAL-1.
const publishes = (g) => Math.floor((g + 1) * SHARE) > Math.floor(g * SHARE);

function onMessage(data) {
  const now = nowUs();
  // The leading digits are the send time.
  let sent = 0;
  for (let i = 0; i < data.length; i++) {
    const c = data[i];
    if (c < 48 || c > 57) break;
    sent = sent * 10 + (c - 48);
  }
  if (sent < W0 || sent >= W1) return;
  const latency = now - sent;
  received++;
  if (latency <= WITHIN_MS * 1000) within++;
  hist[hbin(latency)]++;
}

function connect(g) {
  return new Promise((resolve) => {
    const ws = new WebSocket(`ws://127.0.0.1:${PORT}`, { perMessageDeflate: false });
    ws.on('open', () => resolve({ g, ws, open: true }));
    ws.on('message', onMessage);
    ws.on('error', () => resolve({ g, ws, open: false }));
    ws.on('close', () => { dropped++; });
  });
}

async function connectAll() {
  const clients = [];
  let next = FIRST;
  const worker = async () => {
    while (next < FIRST + COUNT) {
      const c = await connect(next++);
      if (c.open) clients.push(c);
    }
  };
  await Promise.all(Array.from({ length: 32 }, worker));
  return clients;
}

function run(clients, t0) {
  W0 = t0 + WARM * 1e6;
  W1 = W0 + WIN * 1e6;
  const period = 1e6 / RATE;
  const pad = 'x'.repeat(BYTES);
  // Publishers spread evenly over the period by their number.
  const pubs = clients.filter((c) => publishes(c.g)).map((c) => ({ ws: c.ws, g: c.g, next: t0 + ((c.g * 7919) % 1000) / 1000 * period }));
  const tick = () => {
    const now = nowUs();
    if (now >= W1) {
      setTimeout(finish, DRAIN * 1000);
      return;
    }
    for (const p of pubs) {
      while (p.next <= now) {
        const t = nowUs();
        let text = `${t}:${p.g}:`;
        text += pad.slice(0, Math.max(0, BYTES - text.length));
        if (p.ws.readyState === WebSocket.OPEN) {
          p.ws.send(text);
          if (t >= W0 && t < W1) published++;
        }
        p.next += period;
      }
    }
    setTimeout(tick, 2);
  };
  tick();
}

function finish() {
  const bins = {};
  for (let i = 0; i < HBINS; i++) if (hist[i]) bins[i] = hist[i];
  process.stdout.write(JSON.stringify({ published, received, within, dropped, hist: bins }) + '\n', () => process.exit(0));
}

connectAll().then((clients) => {
  console.log(`READY ${clients.length} ${COUNT - clients.length}`);
  const rl = readline.createInterface({ input: process.stdin });
  rl.on('line', (line) => {
    const [word, t0] = line.trim().split(/\s+/);
    if (word === 'GO') run(clients, Number(t0));
  });
});
