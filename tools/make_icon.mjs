// Makes the executable's icon group from the bundle icon: its largest image scaled to 16, 24, 32, 48, 64 and 256
// pixels, each stored as a 32-bit PNG.
//   node tools/make_icon.mjs SOURCE.ico OUTPUT.ico
import { readFileSync, writeFileSync } from "node:fs";
import { crc32, deflateSync, inflateSync } from "node:zlib";

const sizes = [16, 24, 32, 48, 64, 256];
const [source, output] = process.argv.slice(2);

// The largest PNG image of an icon file.
function largestImage(icon) {
  const count = icon.readUInt16LE(4);
  let best;
  for (let i = 0; i < count; i++) {
    const entry = 6 + 16 * i;
    const side = icon[entry] || 256;
    const bytes = icon.subarray(
      icon.readUInt32LE(entry + 12),
      icon.readUInt32LE(entry + 12) + icon.readUInt32LE(entry + 8),
    );
    if (!best || side > best.side) best = { side, bytes };
  }
  return best.bytes;
}

// RGBA pixels of an 8-bit, non-interlaced RGBA PNG.
function decodePng(png) {
  let at = 8;
  let width = 0;
  let height = 0;
  const data = [];
  while (at < png.length) {
    const length = png.readUInt32BE(at);
    const type = png.toString("latin1", at + 4, at + 8);
    const body = png.subarray(at + 8, at + 8 + length);
    if (type === "IHDR") {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[9] !== 6 || body[12] !== 0)
        throw new Error("the icon must be 8-bit RGBA, not interlaced");
    } else if (type === "IDAT") {
      data.push(body);
    }
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(data));
  const stride = width * 4;
  const pixels = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; x++) {
      const left = x >= 4 ? pixels[y * stride + x - 4] : 0;
      const up = y > 0 ? pixels[(y - 1) * stride + x] : 0;
      const corner = x >= 4 && y > 0 ? pixels[(y - 1) * stride + x - 4] : 0;
      const guess = left + up - corner;
      const nearest =
        Math.abs(guess - left) <= Math.abs(guess - up) && Math.abs(guess - left) <= Math.abs(guess - corner)
          ? left
          : Math.abs(guess - up) <= Math.abs(guess - corner)
            ? up
            : corner;
      const predicted = [0, left, up, (left + up) >> 1, nearest][filter];
      pixels[y * stride + x] = (line[x] + predicted) & 0xff;
    }
  }
  return { width, height, pixels };
}

// Each target pixel is the mean of the source area it covers, weighted by opacity.
function scaled({ width, height, pixels }, side) {
  const result = Buffer.alloc(side * side * 4);
  for (let y = 0; y < side; y++) {
    for (let x = 0; x < side; x++) {
      const sum = [0, 0, 0, 0];
      let count = 0;
      for (let sy = Math.floor((y * height) / side); sy < Math.ceil(((y + 1) * height) / side); sy++) {
        for (let sx = Math.floor((x * width) / side); sx < Math.ceil(((x + 1) * width) / side); sx++) {
          const at = (sy * width + sx) * 4;
          const alpha = pixels[at + 3];
          for (let c = 0; c < 3; c++) sum[c] += pixels[at + c] * alpha;
          sum[3] += alpha;
          count++;
        }
      }
      const at = (y * side + x) * 4;
      for (let c = 0; c < 3; c++) result[at + c] = sum[3] > 0 ? Math.round(sum[c] / sum[3]) : 0;
      result[at + 3] = Math.round(sum[3] / count);
    }
  }
  return result;
}

function chunk(type, body) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(body.length, 0);
  head.write(type, 4, "latin1");
  const check = Buffer.alloc(4);
  check.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), body])) >>> 0, 0);
  return Buffer.concat([head, body, check]);
}

function encodePng(side, pixels) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(side, 0);
  header.writeUInt32BE(side, 4);
  header.set([8, 6, 0, 0, 0], 8);
  const raw = Buffer.alloc(side * (side * 4 + 1));
  for (let y = 0; y < side; y++) pixels.copy(raw, y * (side * 4 + 1) + 1, y * side * 4, (y + 1) * side * 4);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", header),
    chunk("IDAT", deflateSync(raw, { level: 9 })),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

const image = decodePng(largestImage(readFileSync(source)));
const images = sizes.map((side) => encodePng(side, scaled(image, side)));
const directory = Buffer.alloc(6 + 16 * sizes.length);
directory.writeUInt16LE(1, 2);
directory.writeUInt16LE(sizes.length, 4);
let offset = directory.length;
sizes.forEach((side, i) => {
  const entry = 6 + 16 * i;
  directory[entry] = side % 256;
  directory[entry + 1] = side % 256;
  directory.writeUInt16LE(1, entry + 4);
  directory.writeUInt16LE(32, entry + 6);
  directory.writeUInt32LE(images[i].length, entry + 8);
  directory.writeUInt32LE(offset, entry + 12);
  offset += images[i].length;
});
writeFileSync(output, Buffer.concat([directory, ...images]));
