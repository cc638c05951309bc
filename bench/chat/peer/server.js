// The plain broadcast peer of the chat benchmark: a WebSocket server on the `ws` package that
// sends every message it receives to every connected client, the sender included, as the
// package's own broadcast example does. Everyone connected is in the one channel.
//
//   node server.js LIFETIME_SECONDS
//
// Listens on 127.0.0.1, a port the system chooses, and prints "listening <port>". Stops by itself
// after LIFETIME_SECONDS, or when its standard input closes.
'use strict';
const { WebSocketServer, WebSocket } = require('ws');

const lifetime = Number(process.argv[2] || 600);
const wss = new WebSocketServer({ host: '127.0.0.1', port: 0, backlog: 4096, perMessageDeflate: false });

wss.on('connection', (ws) => {
  ws.on('error', () => {});
  ws.on('message', (data, isBinary) => {
    for (const client of wss.clients) {
      if (client.readyState === WebSocket.OPEN) client.send(data, { binary: isBinary });
    }
  });
});
wss.on('listening', () => console.log(`listening ${wss.address().port}`));

const stop = () => process.exit(0);
setTimeout(stop, lifetime * 1000).unref();
process.stdin.on('end', stop);
process.stdin.on('error', stop);
process.stdin.resume();
