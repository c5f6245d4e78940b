#!/usr/bin/env node
// Serves the browser build (build/web) over HTTP, with the page's config.json
// made from the command line, so the game can be pointed at a local
// ad-configuration server without editing files.
//
//   node tools/web-serve.mjs --root build/web [--host 127.0.0.1] [--port 0] [--set KEY=VALUE]... [--seed N] [--scene N]
//
// Its first line on standard output is "serving DIR at http://HOST:PORT/". It
// serves only the page's own files at the top of --root (the build folder also
// holds build files, which stay private), read-only, and never lists folders.
import http from "node:http";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".wasm": "application/wasm",
  ".data": "application/octet-stream",
  ".png": "image/png",
  ".ico": "image/x-icon",
};
const JSON_TYPE = "application/json; charset=utf-8";

function usage(message) {
  console.error(`web-serve: ${message}`);
  console.error("usage: web-serve.mjs --root DIR [--host HOST] [--port N] [--set KEY=VALUE]... [--seed N] [--scene N]");
  process.exit(2);
}

export function parseArguments(argv) {
  const o = { root: null, host: "127.0.0.1", port: 0, settings: {}, seed: null, scene: null };
  for (let i = 0; i < argv.length; i++) {
    const flag = argv[i];
    const value = () => {
      if (i + 1 >= argv.length) usage(`${flag} needs a value`);
      return argv[++i];
    };
    if (flag === "--root") o.root = path.resolve(value());
    else if (flag === "--host") o.host = value();
    else if (flag === "--port") {
      const v = value();
      if (!/^\d+$/.test(v) || Number(v) > 65535) usage(`--port expects a port number, not "${v}"`);
      o.port = Number(v);
    } else if (flag === "--set") {
      const v = value();
      const eq = v.indexOf("=");
      if (eq <= 0) usage(`--set expects KEY=VALUE, not "${v}"`);
      o.settings[v.slice(0, eq)] = v.slice(eq + 1);
    } else if (flag === "--seed") {
      const v = value();
      if (!/^\d+$/.test(v) || Number(v) > 4294967295) usage(`--seed expects a whole number from 0 to 4294967295, not "${v}"`);
      o.seed = Number(v);
    } else if (flag === "--scene") {
      const v = value();
      if (!/^\d+$/.test(v)) usage(`--scene expects a scene number, not "${v}"`);
      o.scene = Number(v);
    } else usage(`unknown flag "${flag}"`);
  }
  if (!o.root) usage("--root is required");
  if (!fs.existsSync(path.join(o.root, "index.html"))) usage(`${o.root} has no index.html (build it with ./x web --no-serve)`);
  return o;
}

// Starts serving; resolves to the server once it listens.
export function serve(o) {
  const config = JSON.stringify({
    settings: o.settings,
    ...(o.seed === null || o.seed === undefined ? {} : { seed: o.seed }),
    ...(o.scene === null || o.scene === undefined ? {} : { scene: o.scene }),
  });
  const server = http.createServer((req, res) => {
    if (req.method !== "GET" && req.method !== "HEAD") {
      res.writeHead(405, { Allow: "GET, HEAD" }).end();
      return;
    }
    let pathname;
    try {
      pathname = decodeURIComponent(new URL(req.url, "http://x").pathname);
    } catch {
      res.writeHead(400).end("bad address");
      return;
    }
    if (pathname === "/") pathname = "/index.html";
    const headers = { "Cache-Control": "no-cache", "X-Content-Type-Options": "nosniff" };
    if (pathname === "/config.json") {
      res.writeHead(200, { ...headers, "Content-Type": JSON_TYPE }).end(req.method === "HEAD" ? undefined : config);
      return;
    }
    const name = pathname.slice(1);
    if (!/^[A-Za-z0-9_-][A-Za-z0-9._-]*$/.test(name) || !(path.extname(name) in TYPES)) {
      res.writeHead(404, headers).end("not found");
      return;
    }
    const file = path.join(o.root, name);
    fs.stat(file, (err, st) => {
      if (err || !st.isFile()) {
        res.writeHead(404, headers).end("not found");
        return;
      }
      res.writeHead(200, {
        ...headers,
        "Content-Type": TYPES[path.extname(file)],
        "Content-Length": st.size,
      });
      if (req.method === "HEAD") res.end();
      else fs.createReadStream(file).pipe(res);
    });
  });
  return new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(o.port, o.host, () => resolve(server));
  });
}

function addresses(host, port) {
  if (host !== "0.0.0.0" && host !== "::") return [`http://${host}:${port}/`];
  const out = [`http://127.0.0.1:${port}/`];
  for (const list of Object.values(os.networkInterfaces()))
    for (const a of list || []) if (a.family === "IPv4" && !a.internal) out.push(`http://${a.address}:${port}/`);
  return out;
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const o = parseArguments(process.argv.slice(2));
  serve(o).then((server) => {
    const [first, ...others] = addresses(o.host, server.address().port);
    console.log(`serving ${o.root} at ${first}`);
    for (const a of others) console.log(`  also at ${a} (other devices on this network)`);
  }, (e) => {
    console.error(`web-serve: cannot listen on ${o.host}:${o.port}: ${e.message}`);
    process.exit(1);
  });
}
