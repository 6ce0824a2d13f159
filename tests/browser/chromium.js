// Finds Chromium and gives the flags it is started with, for the browser
// tests and the benchmark.
"use strict";

const fs = require("node:fs");
const path = require("node:path");

// CHROMIUM (a path or a name on PATH), else chromium or chromium-browser
// on PATH; null when there is none.
function find_chromium() {
  const names = [process.env.CHROMIUM, "chromium", "chromium-browser"].filter(Boolean);
  for (const name of names) {
    const candidates = name.includes("/")
      ? [name]
      : (process.env.PATH || "").split(":").map((dir) => path.join(dir || ".", name));
    for (const file of candidates) {
      try {
        fs.accessSync(file, fs.constants.X_OK);
        if (fs.statSync(file).isFile()) return file;
      } catch {
        // not there
      }
    }
  }
  return null;
}

// Headless, with nothing that reaches the network on its own; the sandbox
// off only for root, whom Chromium refuses to run with it. The profile is
// puppeteer's userDataDir, a fresh directory.
function launch_args() {
  const args = [
    "--disable-gpu",
    "--disable-quic",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
  ];
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  return args;
}

module.exports = {
  find_chromium,
  launch_args
};
