// The library's playlist rewrite, the same single pass written in JavaScript,
// so that the benchmark compares like with like: the master rewrite
// (MainPlaylistRewriter, without captions) and the media rewrite
// (MediaPlaylistRewriter), rule for rule, on UTF-8 text read as a string.
// Without a debug log, as in the benchmark, neither writes diagnostic lines.
'use strict';

const VARIANT_TAG = '#EXT-X-STREAM-INF:';
const RENDITION_TAG = '#EXT-X-MEDIA:';
const PLAYLIST_EXTENSION = 'm3u8';
const OTHER_URI_TAGS = [
  ['#EXT-X-I-FRAME-STREAM-INF:', 'URI'],
  ['#EXT-X-IMAGE-STREAM-INF:', 'URI'],
  ['#EXT-X-SESSION-DATA:', 'URI'],
  ['#EXT-X-SESSION-KEY:', 'URI'],
  ['#EXT-X-CONTENT-STEERING:', 'SERVER-URI'],
];
const KEY_TAG = '#EXT-X-KEY:';
const MAP_TAG = '#EXT-X-MAP:';
const BYTE_RANGE_TAG = '#EXT-X-BYTERANGE:';
const MEDIA_URI_TAGS = [MAP_TAG, '#EXT-X-PART:', '#EXT-X-PRELOAD-HINT:'];

const isNameCharacter = (c) => (c >= 65 && c <= 90) || c === 45; // A-Z, "-"
const isLetter = (c) => (c >= 65 && c <= 90) || (c >= 97 && c <= 122);
const isDigit = (c) => c >= 48 && c <= 57;
const isSchemeCharacter = (c) => isLetter(c) || isDigit(c) || c === 43 || c === 46 || c === 45;
const endsLink = (ch) => ' \t\n\r\v\f"\'<>'.includes(ch);
const isTrailingPunctuation = (ch) => '.,;:!?)'.includes(ch);
const isAsciiWhitespace = (ch) => ' \t\n\r\v\f'.includes(ch);
const asciiLower = (text) => text.replace(/[A-Z]/g, (c) => c.toLowerCase());

// Calls visit(name, start, end) for each attribute of `text`: a name of
// capital letters and hyphens, "=", then a quoted text kept whole or an
// unquoted text up to the next comma or quote; [start, end) is the value.
function forEachAttribute(text, visit) {
  const size = text.length;
  let noQuoteFrom = Infinity;
  let at = 0;
  while (at < size) {
    if (!isNameCharacter(text.charCodeAt(at))) {
      ++at;
      continue;
    }
    let nameEnd = at;
    while (nameEnd < size && isNameCharacter(text.charCodeAt(nameEnd))) ++nameEnd;
    if (nameEnd === size || text[nameEnd] !== '=') {
      at = nameEnd;
      continue;
    }
    const valueStart = nameEnd + 1;
    let valueEnd = valueStart;
    if (valueStart < size && text[valueStart] === '"') {
      let close = -1;
      if (valueStart + 1 < noQuoteFrom) close = text.indexOf('"', valueStart + 1);
      if (close === -1) {
        noQuoteFrom = valueStart + 1;
      } else if (close > valueStart + 1) {
        valueEnd = close + 1;
      }
    } else {
      while (valueEnd < size && text[valueEnd] !== '"' && text[valueEnd] !== ',') ++valueEnd;
    }
    visit(text.slice(at, nameEnd), valueStart, valueEnd);
    at = valueEnd > valueStart ? valueEnd : valueStart;
  }
}

// The last attribute `name` of `line` after `from`: [start, end) in `line`.
function lastAttribute(line, from, name) {
  const text = line.slice(from);
  let found = null;
  forEachAttribute(text, (attribute, start, end) => {
    if (attribute === name) found = [from + start, from + end];
  });
  return found;
}

// Attribute name to value of `line` once every occurrence of `tag` is removed.
function parseAttributeList(line, tag) {
  const rest = tag && line.includes(tag) ? line.split(tag).join('') : line;
  const attributes = new Map();
  forEachAttribute(rest, (name, start, end) => attributes.set(name, rest.slice(start, end)));
  return attributes;
}

// [start, end) of a value without its quotes, when it has them.
function unquoted(line, [start, end]) {
  if (end - start >= 2 && line[start] === '"' && line[end - 1] === '"') return [start + 1, end - 1];
  return [start, end];
}

function replacingValue(line, value, replacement) {
  const [innerStart, innerEnd] = unquoted(line, value);
  return line.slice(0, innerStart) + replacement + line.slice(innerEnd);
}

function relativeUri(text, extension) {
  const at = text.indexOf(extension);
  if (at === -1) return null;
  if (text[at + extension.length] === '"') {
    const quote = text.slice(0, at).lastIndexOf('"');
    if (quote === -1) return null;
    const candidate = text.slice(quote + 1, at + extension.length);
    return candidate.includes('://') ? null : candidate;
  }
  return text.includes('://') ? null : text;
}

function isAbsolute(uri) {
  if (uri.length === 0 || !isLetter(uri.charCodeAt(0))) return false;
  for (let i = 1; i < uri.length; ++i) {
    const c = uri.charCodeAt(i);
    if (c === 58) return true; // ":"
    if (!isSchemeCharacter(c)) return false;
  }
  return false;
}

function pathExtension(rest) {
  const pathStart = rest.search(/[/?#]/);
  if (pathStart === -1 || rest[pathStart] !== '/') return '';
  let path = rest.slice(pathStart);
  const end = path.search(/[?#]/);
  if (end !== -1) path = path.slice(0, end);
  while (path.length > 1 && path.endsWith('/')) path = path.slice(0, -1);
  const last = path.slice(path.lastIndexOf('/') + 1);
  const dot = last.lastIndexOf('.');
  return dot <= 0 ? '' : last.slice(dot + 1);
}

// The first link in `text` whose path has the extension `wanted` (ASCII case ignored).
function firstLink(text, wanted) {
  let from = 0;
  for (;;) {
    const separator = text.indexOf('://', from);
    if (separator === -1) return null;
    let start = separator;
    while (start > from && isSchemeCharacter(text.charCodeAt(start - 1))) --start;
    while (start < separator && !isLetter(text.charCodeAt(start))) ++start;
    let end = separator + 3;
    while (end < text.length && !endsLink(text[end])) ++end;
    while (end > separator + 3 && isTrailingPunctuation(text[end - 1])) --end;
    if (start === separator || end === separator + 3) {
      from = separator + 1;
      continue;
    }
    const extension = pathExtension(text.slice(separator + 3, end));
    if (asciiLower(extension) === asciiLower(wanted)) return text.slice(start, end);
    from = end;
  }
}

const quotableUrl = (text) =>
  text.replace(/["\r\n]/g, (c) => ({'"': '%22', '\r': '%0D', '\n': '%0A'})[c]);

// The playlist URL that relative URIs resolve against.
class PlaylistUriBase {
  constructor(playlistUrl) {
    const cut = playlistUrl.search(/[?#]/);
    const trimmed = cut === -1 ? playlistUrl : playlistUrl.slice(0, cut);
    let pathStart = 0;
    this.origin = '';
    this.scheme = '';
    this.directory = '';
    const separator = trimmed.indexOf('://');
    if (separator !== -1) {
      pathStart = trimmed.indexOf('/', separator + 3);
      if (pathStart === -1) pathStart = trimmed.length;
      this.scheme = quotableUrl(trimmed.slice(0, separator + 1));
      this.origin = quotableUrl(trimmed.slice(0, pathStart));
    }
    const slash = trimmed.lastIndexOf('/');
    if (slash !== -1 && slash >= pathStart) {
      this.directory = quotableUrl(trimmed.slice(0, slash + 1));
    } else if (pathStart > 0) {
      this.directory = quotableUrl(trimmed) + '/';
    }
  }
  resolve(uri) {
    if (this.origin && uri.startsWith('/')) {
      return (uri.startsWith('//') ? this.scheme : this.origin) + uri;
    }
    return this.directory + uri;
  }
}

const trimmedWhitespaceAndNewlines = (text) =>
  text.replace(/^[\t-\r \u0085\p{Zs}\u2028\u2029]+|[\t-\r \u0085\p{Zs}\u2028\u2029]+$/gu, '');

function withoutCarriageReturns(line) {
  let end = line.length;
  while (end > 0 && line[end - 1] === '\r') --end;
  return end === line.length ? line : line.slice(0, end);
}

function isBlankOrComment(line) {
  if (line.startsWith('#')) return !line.startsWith('#EXT');
  for (const ch of line) if (!isAsciiWhitespace(ch)) return false;
  return true;
}

// A signed 64-bit decimal: an optional sign, then digits only.
function decimal(text) {
  if (text.startsWith('+')) {
    text = text.slice(1);
    if (text.startsWith('-')) return null;
  }
  if (!/^-?[0-9]+$/.test(text)) return null;
  const value = BigInt(text);
  return value >= -(2n ** 63n) && value < 2n ** 63n ? value : null;
}

// The master playlist for the player: only the active quality's variant
// when `activeBitrate` is given, relative URIs made absolute.
function rewriteMain(text, manifestUrl, activeBitrate = null) {
  let out = '';
  let started = false;
  let base = null;
  const beginLine = () => {
    if (started) out += '\n';
    started = true;
  };
  const appendLine = (line) => {
    beginLine();
    out += line;
  };
  const absolute = (relative) => {
    if (manifestUrl == null) return '';
    if (!base) base = new PlaylistUriBase(manifestUrl);
    return base.resolve(relative);
  };
  // null: drop; true: the active quality's variant; false: kept.
  const decide = (average, bandwidth) => {
    const value = average !== null ? average : bandwidth;
    const number = value !== null ? decimal(value) : null;
    if (number === null) return false;
    return number >= 0n && number === BigInt(activeBitrate) ? true : null;
  };
  const keepVariant = (variant) => {
    if (activeBitrate === null) return false;
    if (variant.slice(VARIANT_TAG.length).includes(VARIANT_TAG)) {
      const list = parseAttributeList(variant, VARIANT_TAG);
      const pick = (name) => (list.has(name) ? list.get(name) : null);
      return decide(pick('AVERAGE-BANDWIDTH'), pick('BANDWIDTH'));
    }
    let average = null;
    let bandwidth = null;
    const attributes = variant.slice(VARIANT_TAG.length);
    forEachAttribute(attributes, (name, start, end) => {
      if (name === 'AVERAGE-BANDWIDTH') average = attributes.slice(start, end);
      if (name === 'BANDWIDTH') bandwidth = attributes.slice(start, end);
    });
    return decide(average, bandwidth);
  };
  const appendUriLine = (line) => {
    const relative = relativeUri(line, PLAYLIST_EXTENSION);
    if (relative !== null) {
      beginLine();
      out += line.split(relative).join(absolute(relative));
    } else if (firstLink(line, PLAYLIST_EXTENSION) !== null) {
      appendLine(line);
    }
  };
  const appendRendition = (line) => {
    const value = lastAttribute(line, RENDITION_TAG.length, 'URI');
    if (value === null) return appendLine(line);
    const [start, end] = unquoted(line, value);
    const uri = line.slice(start, end);
    if (relativeUri(uri, PLAYLIST_EXTENSION) !== null) {
      beginLine();
      out += replacingValue(line, value, absolute(uri));
    } else if (firstLink(uri, PLAYLIST_EXTENSION) !== null) {
      appendLine(line);
    }
  };
  const appendResolvingUri = (line, [tag, attribute]) => {
    const value = lastAttribute(line, tag.length, attribute);
    const uri = value === null ? '' : line.slice(...unquoted(line, value));
    if (uri === '' || isAbsolute(uri)) return appendLine(line);
    beginLine();
    out += replacingValue(line, value, absolute(uri));
  };
  const otherUriTag = (line) =>
    line.startsWith('#EXT-X-') ? OTHER_URI_TAGS.find(([tag]) => line.startsWith(tag)) : undefined;

  let lineStart = 0;
  const nextLine = () => {
    if (lineStart > text.length) return null;
    let lineEnd = text.indexOf('\n', lineStart);
    if (lineEnd === -1) lineEnd = text.length;
    const line = withoutCarriageReturns(text.slice(lineStart, lineEnd));
    lineStart = lineEnd + 1;
    return line;
  };
  for (let line = nextLine(); line !== null; line = nextLine()) {
    if (line.startsWith(VARIANT_TAG)) {
      const variant = trimmedWhitespaceAndNewlines(line);
      const keep = keepVariant(variant);
      const skipped = [];
      let uriLine = nextLine();
      while (uriLine !== null && isBlankOrComment(uriLine)) {
        skipped.push(uriLine);
        uriLine = nextLine();
      }
      if (keep !== null && uriLine !== null) appendLine(variant);
      for (const kept of skipped) appendLine(kept);
      if (uriLine === null) break;
      if (keep === null) continue;
      appendUriLine(uriLine);
    } else if (line.startsWith(RENDITION_TAG)) {
      appendRendition(line);
    } else {
      const uriTag = otherUriTag(line);
      if (uriTag) appendResolvingUri(line, uriTag);
      else appendLine(line);
    }
  }
  return out + '\n';
}

// The media playlist with relative media URIs made absolute, and its key URIs.
function rewriteMedia(text, playlistUrl) {
  const base = new PlaylistUriBase(playlistUrl);
  const keyIds = [];
  const seenKeyIds = new Set();
  let out = '';
  const appendTag = (line) => {
    for (const tag of MEDIA_URI_TAGS) {
      if (!line.startsWith(tag)) continue;
      const value = lastAttribute(line, tag.length, 'URI');
      if (value === null) break;
      const uri = line.slice(...unquoted(line, value));
      if (uri === '' || isAbsolute(uri)) break;
      return replacingValue(line, value, base.resolve(uri));
    }
    return line;
  };
  const rewriteLine = (line) => {
    if (line === '' || line[0] === ' ' || line[0] === '\t') return line;
    if (line[0] !== '#') return isAbsolute(line) ? line : base.resolve(line);
    if (line.startsWith(KEY_TAG)) {
      const uri = parseAttributeList(line, KEY_TAG).get('URI');
      if (uri !== undefined) {
        const keyId = uri.split('"').join('');
        if (!seenKeyIds.has(keyId)) {
          seenKeyIds.add(keyId);
          keyIds.push(keyId);
        }
      }
      return line;
    }
    return line.startsWith(BYTE_RANGE_TAG) ? line : appendTag(line);
  };
  let lineStart = 0;
  for (;;) {
    let lineEnd = text.indexOf('\n', lineStart);
    const last = lineEnd === -1;
    if (last) lineEnd = text.length;
    out += rewriteLine(withoutCarriageReturns(text.slice(lineStart, lineEnd)));
    if (last) break;
    out += '\n';
    lineStart = lineEnd + 1;
  }
  return {text: out, keyIds};
}

module.exports = {rewriteMain, rewriteMedia};
