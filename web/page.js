// The caller's terminal: 80 x 24 in the PC's 16 colours (a door's text window; a door's screen
// scrolls at row 24), connected by a WebSocket to the bridge that served the page (wss: when
// the page came over https:). The line carries UTF-8 by default; settings in the page's
// address serve a BBS's own telnet port:
//   ?telnet   the line speaks telnet (commands answered, FFh doubled, Enter as CR NUL; the
//             window's size told when asked)
//   ?cp437    the line carries code page 437 bytes (80h-FFh shown as the PC shows them)
//   ?rows=25  the terminal's rows, 24 to 60 (24 without it): a BBS's screens of 25 rows
// e.g. http://bbs.example:8023/?telnet&cp437&rows=25. When the line closes, the status under
// the terminal says "Connection closed" and the keyboard is off.
import { Terminal } from './xterm.mjs';
import { WebglAddon } from './addon-webgl.mjs';
import { Cp437High } from './cp437.js';
import { TelnetClient } from './telnet.js';

const settings = new URLSearchParams(location.search);
const COLUMNS = 80;
const ROWS = rowsSetting(settings.get('rows'));

// The rows asked for, when a whole number from 24 to 60; 24 otherwise.
function rowsSetting(text) {
  const rows = Number(text);
  return Number.isInteger(rows) && rows >= 24 && rows <= 60 ? rows : 24;
}

// The PC's colours in ANSI order: brown for yellow, bright black as dark grey.
const theme = {
  background: '#000000', foreground: '#aaaaaa', cursor: '#aaaaaa', cursorAccent: '#000000',
  black: '#000000', red: '#aa0000', green: '#00aa00', yellow: '#aa5500',
  blue: '#0000aa', magenta: '#aa00aa', cyan: '#00aaaa', white: '#aaaaaa',
  brightBlack: '#555555', brightRed: '#ff5555', brightGreen: '#55ff55', brightYellow: '#ffff55',
  brightBlue: '#5555ff', brightMagenta: '#ff55ff', brightCyan: '#55ffff', brightWhite: '#ffffff',
};

const terminal = new Terminal({
  cols: COLUMNS,
  rows: ROWS,
  theme,
  fontFamily: '"DejaVu Sans Mono", "Liberation Mono", Consolas, monospace',
  fontSize: fontSizeForWindow(),
  fontWeightBold: 'normal',         // bright is a colour on a PC, not a heavier face
  drawBoldTextInBrightColors: true,
  customGlyphs: true,               // box and block characters drawn cell-exact
  scrollback: 0,
  cursorBlink: true,
});
terminal.open(document.getElementById('terminal'));
// The WebGL renderer draws box and block characters itself; the DOM renderer (without
// WebGL) takes them from the font.
let renderer = 'webgl';
try {
  const webgl = new WebglAddon();
  webgl.onContextLoss(() => {
    webgl.dispose();
    renderer = 'dom';
  });
  terminal.loadAddon(webgl);
} catch (e) {
  renderer = 'dom';
  console.warn('WebGL renderer unavailable, drawing with the DOM:', e.message);
}
window.addEventListener('resize', () => { terminal.options.fontSize = fontSizeForWindow(); });

// The largest font that shows all the terminal's cells (a cell is about 0.6 x 1.2 of the size).
function fontSizeForWindow() {
  const size = Math.floor(Math.min(innerWidth / (COLUMNS * 0.62), (innerHeight - 40) / (ROWS * 1.2)));
  return Math.max(8, Math.min(size, 32));
}

// Code page 437: 80h-FFh shown and typed as their glyphs, 00h-7Fh as they are.
const cp437 = settings.has('cp437');
const cp437Codes = new Map(Array.from(Cp437High, (glyph, i) => [glyph, 0x80 + i]));
function decodeCp437(bytes) {
  let text = '';
  for (const b of bytes) text += b < 0x80 ? String.fromCharCode(b) : Cp437High[b - 0x80];
  return text;
}
function encodeCp437(text) {
  const out = [];
  for (const c of text) {
    const code = c.codePointAt(0);
    if (code < 0x80) out.push(code);
    else if (cp437Codes.has(c)) out.push(cp437Codes.get(c));
    // a character code page 437 has not is not sent
  }
  return Uint8Array.from(out);
}
const utf8 = new TextEncoder();

const status = document.getElementById('status');
const address = new URL('.', location.href);
address.protocol = location.protocol === 'https:' ? 'wss:' : 'ws:';
const socket = new WebSocket(address.href);
socket.binaryType = 'arraybuffer';
const send = (bytes) => { if (socket.readyState === WebSocket.OPEN) socket.send(bytes); };
const telnet = settings.has('telnet') ? new TelnetClient(send, COLUMNS, ROWS) : null;

socket.addEventListener('open', () => {
  status.textContent = 'Connected';
  terminal.focus();
});
socket.addEventListener('message', (event) => {
  let bytes = new Uint8Array(event.data);
  if (telnet) bytes = telnet.receive(bytes);
  if (bytes.length) terminal.write(cp437 ? decodeCp437(bytes) : bytes);
});
socket.addEventListener('close', () => {
  status.textContent = 'Connection closed';
  status.classList.add('closed');
  terminal.options.disableStdin = true;
  terminal.options.cursorBlink = false;
});
terminal.onData((text) => {
  const bytes = cp437 ? encodeCp437(text) : utf8.encode(text);
  send(telnet ? telnet.encode(bytes) : bytes);
});

// For scripts and tests driving the page: the terminal (and its buffer), the renderer in use.
window.slxTerminal = terminal;
Object.defineProperty(window, 'slxRenderer', { get: () => renderer });
