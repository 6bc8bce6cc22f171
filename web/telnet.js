// The page's side of a telnet line, for a bridge in front of a BBS's telnet port: commands
// are taken out of what arrives and answered, FFh in what is sent is doubled, and Enter goes as
// CR NUL until the server agrees to binary transmission. We agree to binary, suppress go-ahead,
// the terminal type ("ANSI") and the window size (80 x the page's rows) on our side, and to
// binary, echo and suppress go-ahead on the server's; every other option is refused. The window
// size is told again whenever the server asks for it again (a door the BBS starts on the line
// asks on its own: it has not seen what the BBS was told).
const IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
const BINARY = 0, ECHO = 1, SGA = 3, TTYPE = 24, NAWS = 31;
const TTYPE_IS = 0, TTYPE_SEND = 1;
const OURS = new Set([BINARY, SGA, TTYPE, NAWS]);
const THEIRS = new Set([BINARY, ECHO, SGA]);
const SUBNEGOTIATION_LIMIT = 64;  // longer ones are kept only that far: none we answer is long

export class TelnetClient {
  // send(Uint8Array) puts bytes on the line; columns and rows are the window size reported.
  constructor(send, columns, rows) {
    this.send = send;
    this.columns = columns;
    this.rows = rows;
    this.state = 'data';
    this.verb = 0;
    this.sub = [];
    this.ours = new Set();    // options in effect on our side
    this.theirs = new Set();  // options in effect on the server's side
  }

  // The data among the bytes that arrived; commands are answered as they come.
  receive(bytes) {
    const data = [];
    for (const b of bytes) {
      switch (this.state) {
        case 'data':
          if (b === IAC) this.state = 'iac';
          else data.push(b);
          break;
        case 'iac':
          if (b === IAC) {
            data.push(IAC);
            this.state = 'data';
          } else if (b >= WILL && b <= DONT) {
            this.verb = b;
            this.state = 'option';
          } else if (b === SB) {
            this.sub = [];
            this.state = 'sb';
          } else {
            this.state = 'data';  // NOP, go-ahead, data mark ...: nothing to show or answer
          }
          break;
        case 'option':
          this.negotiate(this.verb, b);
          this.state = 'data';
          break;
        case 'sb':
          if (b === IAC) this.state = 'sb-iac';
          else if (this.sub.length < SUBNEGOTIATION_LIMIT) this.sub.push(b);
          break;
        case 'sb-iac':
          if (b === SE) {
            this.subnegotiation(this.sub);
            this.state = 'data';
          } else {
            if (b === IAC && this.sub.length < SUBNEGOTIATION_LIMIT) this.sub.push(IAC);
            this.state = 'sb';
          }
          break;
      }
    }
    return Uint8Array.from(data);
  }

  // What the caller typed as it goes on the line.
  encode(bytes) {
    const out = [];
    for (const b of bytes) {
      out.push(b);
      if (b === IAC) out.push(IAC);
      else if (b === 13 && !this.ours.has(BINARY)) out.push(0);
    }
    return Uint8Array.from(out);
  }

  // Answers only what changes an option's state, so that two sides never loop.
  negotiate(verb, option) {
    if (verb === DO) {
      if (!OURS.has(option)) return this.command(WONT, option);
      if (this.ours.has(option)) {
        // Agreed already: no answer (two sides never loop), but the size is told again.
        if (option === NAWS) this.windowSize();
        return;
      }
      this.ours.add(option);
      this.command(WILL, option);
      if (option === NAWS) this.windowSize();
    } else if (verb === DONT) {
      if (this.ours.delete(option)) this.command(WONT, option);
    } else if (verb === WILL) {
      if (!THEIRS.has(option)) return this.command(DONT, option);
      if (this.theirs.has(option)) return;
      this.theirs.add(option);
      this.command(DO, option);
    } else if (this.theirs.delete(option)) {
      this.command(DONT, option);
    }
  }

  subnegotiation(sub) {
    if (sub[0] === TTYPE && sub[1] === TTYPE_SEND && this.ours.has(TTYPE)) {
      const name = Array.from('ANSI', (c) => c.charCodeAt(0));
      this.send(Uint8Array.from([IAC, SB, TTYPE, TTYPE_IS, ...name, IAC, SE]));
    }
  }

  windowSize() {
    const size = [this.columns >> 8, this.columns & 255, this.rows >> 8, this.rows & 255];
    // A size byte of FFh is doubled like any other in a subnegotiation.
    const escaped = size.flatMap((b) => (b === IAC ? [IAC, IAC] : [b]));
    this.send(Uint8Array.from([IAC, SB, NAWS, ...escaped, IAC, SE]));
  }

  command(verb, option) {
    this.send(Uint8Array.from([IAC, verb, option]));
  }
}
