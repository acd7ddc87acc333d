// Plays one movie in the web build of Ruffle inside headless Chromium and writes down what it
// showed, for the playback tests to judge:
//
//   node play-movie.mjs MOVIE.swf OUTDIR [--seconds S] [--renderer canvas|webgl] [--chromium PATH]
//                       [--audio]
//   node play-movie.mjs PAGE.html OUTDIR --page file|server [--memory] [same options]
//
// With --page the driver plays a page quillon-convert --page wrote, as it is: opened from disk
// (file://) or from the driver's server, which then serves the page's folder as any static
// server would. The page makes its own player; the driver only asks Ruffle, through its global
// configuration, for the canvas renderer, and samples what that player draws.
//
// OUTDIR/shown-N.png  the player's canvas each time the picture changes, N from 0 (at most
//                    200 pictures), shown-0.png the first picture of the movie drawn: Ruffle
//                    paints the canvas one flat colour before it (the test movies' pictures are
//                    never flat)
// OUTDIR/samples.tsv one line per animation frame of the page: milliseconds since shown-0.png,
//                    the mean red, green and blue of the movie's central patch (the middle half
//                    of its width and height, clear of the banner), and N of the picture shown
// OUTDIR/movie.txt   what Ruffle read of the movie (frameRate, numFrames), the canvas size and
//                    the renderer Ruffle says it used
// OUTDIR/last.png    a screenshot of the page when sampling ends
// OUTDIR/memory.tsv  with --memory: every 250 ms, milliseconds on samples.tsv's clock and the
//                    proportional set size (PSS, kB) of Chromium's renderer processes; the page
//                    then keeps only shown-0.png, so that the pictures it keeps add nothing
// OUTDIR/audio.tsv   with --audio: the sound Ruffle renders, one line per 256 samples of its mix,
//                    milliseconds (on samples.tsv's clock) at which they reach the output, and
//                    their RMS level (0 to 1) over every channel
//
// With --renderer webgl only movie.txt and last.png are written, S seconds after the load.
//
// Rendering. Debian's Chromium, headless, has no GPU here; its software WebGL runs Ruffle's WebGL
// renderer (what most people get), and a page screenshot shows what it drew. But a WebGL canvas
// cannot be read back at the instant it is drawn without preserveDrawingBuffer (and stalls on
// readPixels), so for the samples this driver asks Ruffle for its canvas renderer: a 2D canvas
// that getImageData reads inside the page at each animation frame, with the page's own clock. The
// movie is shown at its own size on a 1:1 device scale, so no pixel is resampled.
//
// Sound. Ruffle mixes every sound itself and hands the mix to Web Audio in short buffers, each
// played by a buffer source started at a time of the audio context's clock; the driver reads each
// buffer as it is started and dates it on the page's clock.
//
// Everything is served from 127.0.0.1 on a port the system picks; nothing leaves the machine.
import { chromium } from "playwright-core";
import { createServer } from "node:http";
import { accessSync, constants } from "node:fs";
import { mkdir, readFile, writeFile } from "node:fs/promises";
import { readdirSync, readFileSync } from "node:fs";
import { basename, dirname, extname, join, normalize, resolve, sep } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(name);
  if (at < 0) return fallback;
  const [, value] = args.splice(at, 2);
  return value;
};
const seconds = Number(option("--seconds", "1"));
const renderer = option("--renderer", "canvas");
const audioAt = args.indexOf("--audio");
const recordAudio = audioAt >= 0;
if (recordAudio) args.splice(audioAt, 1);
const pageMode = option("--page", null);
const memoryAt = args.indexOf("--memory");
const recordMemory = memoryAt >= 0;
if (recordMemory) args.splice(memoryAt, 1);
// Playwright wants a full path: the setting, or the first chromium on PATH.
const onPath = (name) => (process.env.PATH ?? "").split(":").filter(Boolean).map((d) => join(d, name))
    .find((p) => { try { accessSync(p, constants.X_OK); return true; } catch { return false; } });
const browserPath = option("--chromium", process.env.QUILLON_CHROMIUM || onPath("chromium"));
const [moviePath, outDir] = args;
if (!moviePath || !outDir || !(seconds > 0) || !browserPath || !["canvas", "webgl"].includes(renderer) ||
    ![null, "file", "server"].includes(pageMode)) {
  console.error("usage: node play-movie.mjs MOVIE.swf|PAGE.html OUTDIR [--seconds S] [--renderer canvas|webgl] " +
                "[--chromium PATH] [--audio] [--page file|server] [--memory]");
  process.exit(64);
}

const ruffleDir = join(dirname(fileURLToPath(import.meta.url)), "node_modules", "@ruffle-rs", "ruffle");
const page = `<!doctype html><html><body style="margin:0;background:#fff">
<div id="stage"></div><script src="/ruffle/ruffle.js"></script></body></html>`;
const types = { ".js": "text/javascript", ".wasm": "application/wasm", ".map": "application/json" };

// Ruffle's files by their base name, the movie at /movie.swf, the page at /; nothing else. Or,
// for a page of ours, the files of its folder by their names, as a static server serves them.
const pageDir = pageMode ? dirname(resolve(moviePath)) : null;
const server = createServer(async (request, response) => {
  const path = new URL(request.url, "http://127.0.0.1").pathname;
  try {
    let body, type;
    if (pageDir) {
      const file = normalize(join(pageDir, decodeURIComponent(path)));
      if (!file.startsWith(pageDir + sep)) throw new Error("outside the page's folder");
      const pageTypes = { ...types, ".html": "text/html", ".swf": "application/x-shockwave-flash" };
      [body, type] = [await readFile(file), pageTypes[extname(file)] ?? "application/octet-stream"];
    } else if (path === "/") [body, type] = [page, "text/html"];
    else if (path === "/movie.swf") [body, type] = [await readFile(moviePath), "application/x-shockwave-flash"];
    else if (path.startsWith("/ruffle/")) {
      const name = basename(path);
      [body, type] = [await readFile(join(ruffleDir, name)), types[extname(name)] ?? "application/octet-stream"];
    } else throw new Error("not served");
    response.writeHead(200, { "content-type": type }).end(body);
  } catch {
    response.writeHead(404).end();
  }
});
await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
const origin = `http://127.0.0.1:${server.address().port}`;

// The frame size from the file's own header (the bit-packed RECT after "FWS", version and
// length), so that the page is laid out before the first frame is drawn. A page's movie is the
// one its player loads.
const loaded = pageMode ? /url: "([^"]+)"/.exec(await readFile(moviePath, "utf8"))?.[1] : null;
const movie = await readFile(pageMode ? join(pageDir, decodeURIComponent(loaded ?? "")) : moviePath);
const rectBits = movie[8] >> 3;
const field = (i) => {
  let v = 0;
  for (let bit = 5 + i * rectBits; bit < 5 + (i + 1) * rectBits; ++bit)
    v = v * 2 + ((movie[8 + (bit >> 3)] >> (7 - (bit & 7))) & 1);
  return v;
};
const width = Math.max(1, Math.round(field(1) / 20)), height = Math.max(1, Math.round(field(3) / 20));

const browser = await chromium.launch({
  executablePath: browserPath,
  // No background fetches (the machine has no network) and sound without a click.
  args: ["--disable-background-networking", "--disable-component-update", "--no-first-run",
         "--autoplay-policy=no-user-gesture-required"],
});
try {
  const tab = await browser.newPage({ viewport: { width, height }, deviceScaleFactor: 1 });
  const problems = [];
  tab.on("pageerror", (error) => problems.push(error.message));
  let used = "none";
  tab.on("console", (message) => (used = /Used renderer: (\w+)/.exec(message.text())?.[1] ?? used));
  if (recordAudio)
    await tab.addInitScript(() => {
      const levels = (window.quillonAudio = []);
      const start = AudioBufferSourceNode.prototype.start;
      AudioBufferSourceNode.prototype.start = function (when = 0, ...rest) {
        const context = this.context, buffer = this.buffer;
        if (buffer) {
          const lead = Math.max(0, when - context.currentTime) + (context.outputLatency || 0);
          const at = performance.now() + lead * 1000;
          const channels = Array.from({ length: buffer.numberOfChannels }, (_, c) => buffer.getChannelData(c));
          for (let i = 0; i < buffer.length; i += 256) {
            const end = Math.min(i + 256, buffer.length);
            let sum = 0;
            for (const data of channels) for (let j = i; j < end; ++j) sum += data[j] * data[j];
            levels.push([at + (i / buffer.sampleRate) * 1000, Math.sqrt(sum / ((end - i) * channels.length))]);
          }
        }
        return start.call(this, when, ...rest);
      };
    });
  if (pageMode)
    await tab.addInitScript((renderer) => { window.RufflePlayer = { config: { preferredRenderer: renderer } }; },
                            renderer);
  // The renderer processes' memory, read by the driver while the page plays.
  const memory = [];
  let memoryTimer = null;
  if (recordMemory) {
    const rendererPss = () => {
      const parents = new Map(), renderers = [];
      for (const pid of readdirSync("/proc").filter((name) => /^\d+$/.test(name))) {
        try {
          const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
          parents.set(pid, stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
          if (readFileSync(`/proc/${pid}/cmdline`, "utf8").includes("--type=renderer")) renderers.push(pid);
        } catch { /* gone meanwhile */ }
      }
      const ours = (pid) => { for (let p = pid; p && p !== "0"; p = parents.get(p)) if (p === String(process.pid)) return true; return false; };
      let kB = 0;
      for (const pid of renderers.filter(ours)) {
        try { kB += Number(/^Pss:\s+(\d+)/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"))?.[1] ?? 0); } catch { }
      }
      return kB;
    };
    memoryTimer = setInterval(() => memory.push([performance.timeOrigin + performance.now(), rendererPss()]), 250);
  }
  const pageUrl = pageMode === "file" ? pathToFileURL(resolve(moviePath)).href
                : pageMode === "server" ? `${origin}/${basename(moviePath).split("/").map(encodeURIComponent).join("/")}`
                : `${origin}/`;
  await tab.goto(pageUrl, { waitUntil: pageMode ? "commit" : "load" });

  const run = await tab.evaluate(async ({ width, height, seconds, renderer, pageMode, mostPictures }) => {
    const next = () => new Promise((resolve) => requestAnimationFrame(resolve));
    let player = null;
    if (pageMode) {
      // The page makes its player as it loads.
      for (const deadline = performance.now() + 10000; !player && performance.now() < deadline; await next())
        player = document.querySelector("ruffle-player");
      if (!player) return { samples: [], pictures: [], noPlayer: true };
    } else {
      player = window.RufflePlayer.newest().createPlayer();
      player.style.width = `${width}px`;
      player.style.height = `${height}px`;
      document.getElementById("stage").appendChild(player);
    }
    // Sampling starts before the load, so that the first frame drawn is seen.
    const sampling = renderer !== "canvas" ? null : (async () => {
      let canvas = null, context = null, start = null, box = null, previous = null;
      const samples = [], pictures = [];
      const deadline = performance.now() + 10000;  // a player that never draws ends the run too
      for (;;) {
        const now = await next();
        if (start === null) {
          if (now > deadline) return { samples, pictures };
          canvas ??= player.shadowRoot?.querySelector("canvas") ?? null;
          if (!canvas || canvas.width === 0) continue;
          context ??= canvas.getContext("2d", { willReadFrequently: true });
          const [w, h] = [canvas.width, canvas.height];
          // The first frame is the first picture that is not flat at four points around the centre.
          const points = [[w >> 2, h >> 1], [(3 * w) >> 2, h >> 1], [w >> 1, h >> 2], [w >> 1, (3 * h) >> 2]]
              .map(([x, y]) => context.getImageData(x, y, 1, 1).data.join());
          if (points.every((p) => p === points[0])) continue;
          start = now;
          box = [w >> 2, h >> 2, Math.max(1, w >> 1), Math.max(1, h >> 1)];
        }
        const t = now - start;
        if (t > seconds * 1000) return { samples, pictures, canvas: [canvas.width, canvas.height], start };
        const data = context.getImageData(...box).data;
        const sum = [0, 0, 0];
        for (let i = 0; i < data.length; i += 4) for (let c = 0; c < 3; ++c) sum[c] += data[i + c];
        const mean = sum.map((s) => (s / (data.length / 4)).toFixed(2));
        if (mean.join() !== previous && pictures.length < mostPictures) pictures.push(canvas.toDataURL("image/png"));
        previous = mean.join();
        samples.push([t.toFixed(1), ...mean, pictures.length - 1]);
      }
    })();
    if (!pageMode)
      await player.ruffle().load({
        url: "/movie.swf", autoplay: "on", unmuteOverlay: "hidden", splashScreen: false,
        preferredRenderer: renderer, letterbox: "off", contextMenu: "off",
      });
    const result = sampling ? await sampling : await new Promise((resolve) => setTimeout(
        () => resolve({ samples: [], pictures: [], canvas: [player.shadowRoot?.querySelector("canvas")?.width,
                                                             player.shadowRoot?.querySelector("canvas")?.height] }),
        seconds * 1000));
    const { frameRate, numFrames } = player.ruffle().metadata ?? {};
    const pageStart = performance.timeOrigin + (result.start ?? 0);
    const audio = (window.quillonAudio ?? [])
        .map(([ms, level]) => [(ms - (result.start ?? 0)).toFixed(1), level.toFixed(5)]);
    return { ...result, frameRate, numFrames, audio, pageStart };
  }, { width, height, seconds, renderer, pageMode, mostPictures: recordMemory ? 1 : 200 });
  if (memoryTimer) clearInterval(memoryTimer);
  if (run.noPlayer) problems.push("the page made no player");

  await mkdir(outDir, { recursive: true });
  await tab.screenshot({ path: join(outDir, "last.png") });
  await writeFile(join(outDir, "movie.txt"),
      `frameRate ${run.frameRate}\nnumFrames ${run.numFrames}\ncanvas ${run.canvas?.join(" ")}\nrenderer ${used}\n`);
  if (renderer === "canvas" && run.pictures.length === 0) problems.push("the player drew nothing");
  for (const [n, picture] of run.pictures.entries())
    await writeFile(join(outDir, `shown-${n}.png`), Buffer.from(picture.split(",")[1], "base64"));
  if (renderer === "canvas")
    await writeFile(join(outDir, "samples.tsv"), run.samples.map((s) => s.join("\t")).join("\n") + "\n");
  if (recordAudio)
    await writeFile(join(outDir, "audio.tsv"), run.audio.map((a) => a.join("\t")).join("\n") + "\n");
  if (recordMemory) {
    // On samples.tsv's clock, which starts at the page's first picture; both clocks count from the epoch.
    await writeFile(join(outDir, "memory.tsv"),
        memory.map(([ms, kB]) => [(ms - run.pageStart).toFixed(0), kB].join("\t")).join("\n") + "\n");
  }
  if (problems.length) {
    console.error(problems.join("\n"));
    process.exitCode = 1;
  }
} finally {
  await browser.close();
  server.close();
}
