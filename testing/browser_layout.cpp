// The page that holds the picture and its checks, loaded with chromium --headless --dump-dom;
// the verdict is read back from the dumped DOM.
#include "browser_layout.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

namespace orvane_testing {
namespace {

// The checks, run by the page once the picture is in it; the verdict goes into #verdict.
constexpr const char* kChecks = R"JS(
const svg = document.querySelector('svg');
const width = svg.width.baseVal.value, height = svg.height.baseVal.value;
const box = (element) => {
  const b = element.getBBox(), m = element.getCTM();
  const xs = [], ys = [];
  for (const [x, y] of [[b.x, b.y], [b.x + b.width, b.y], [b.x, b.y + b.height],
                        [b.x + b.width, b.y + b.height]]) {
    xs.push(m.a * x + m.c * y + m.e);
    ys.push(m.b * x + m.d * y + m.f);
  }
  return {left: Math.min(...xs), right: Math.max(...xs), top: Math.min(...ys),
          bottom: Math.max(...ys)};
};
const problems = [];
const texts = [...svg.querySelectorAll('text')].filter((t) => t.textContent.length > 0);
const boxes = texts.map(box);
const name = (i) => JSON.stringify(texts[i].textContent);
boxes.forEach((b, i) => {
  if (b.left < 0 || b.top < 0 || b.right > width || b.bottom > height) {
    problems.push('outside the picture: ' + name(i));
  }
});
for (let i = 0; i < boxes.length; ++i) {
  for (let j = i + 1; j < boxes.length; ++j) {
    const a = boxes[i], b = boxes[j];
    if (Math.min(a.right, b.right) - Math.max(a.left, b.left) > 0.5 &&
        Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top) > 0.5) {
      problems.push('overlap: ' + name(i) + ' and ' + name(j));
    }
  }
}
const tipped = [...svg.querySelectorAll(TIPPED)];
for (const element of tipped) {
  const title = element.querySelector(':scope > title') ||
                element.parentNode.querySelector(':scope > title');
  if (!title || title.textContent.trim() === '') {
    problems.push('no tooltip: ' + element.outerHTML.slice(0, 120));
  }
}
EXTRA
document.getElementById('verdict').textContent = problems.length === 0
    ? 'PASS texts=' + texts.length + ' tipped=' + tipped.length
    : 'FAIL ' + problems.length + ': ' + problems.slice(0, 15).join('; ');
)JS";

// Replaces the first occurrence only, and gives text back unchanged when what does not occur in
// it.
std::string Replace(std::string text, const std::string& what, const std::string& with) {
    const size_t at = text.find(what);
    return at == std::string::npos ? text : text.replace(at, what.size(), with);
}

// A JavaScript string literal of text.
std::string Quoted(const std::string& text) {
    // A quote or backslash gets a backslash before it, so it cannot end or alter the literal:
    // a[b='c'] becomes 'a[b=\'c\']'.
    std::string out = "'";
    for (char c : text) {
        if (c == '\'' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + "'";
}

}  // namespace

std::string FindChromium() {
    // The first name that can be executed wins, so chromium is preferred when both are there.
    for (const char* name : {"chromium", "chromium-browser"}) {
        const std::string path = "/usr/bin/" + std::string(name);
        if (access(path.c_str(), X_OK) == 0) {
            return path;
        }
    }
    return {};
}

std::string LayoutVerdict(const std::string& chromium, const std::string& folder,
                          const std::string& svgPath, const LayoutCheck& check) {
    // The process id keeps test processes that share a folder apart, the counter keeps calls
    // within one process apart, threads included: the third call in process 4321 gets 4321-2.
    static std::atomic<unsigned> pages{0};
    const std::string run = std::to_string(getpid()) + "-" + std::to_string(pages++);
    const std::string page = folder + "/page-" + run + ".html";
    // An SVG file that cannot be read gives an empty picture. The script then stops at its first
    // use of svg, and the verdict stays "not run".
    std::ifstream svg(svgPath, std::ios::binary);
    const std::string picture{std::istreambuf_iterator<char>(svg),
                              std::istreambuf_iterator<char>()};
    // The selector goes in first, so the word TIPPED inside check.extra is left alone.
    const std::string checks =
        Replace(Replace(kChecks, "TIPPED", Quoted(check.tipped)), "EXTRA", check.extra);
    // The temporary stream is closed at the end of this statement, so the page is complete on disk
    // before Chromium opens it. The pre element stands before the script because the script runs
    // as soon as it is parsed and must find it.
    std::ofstream(page) << "<!DOCTYPE html><html><body style=\"margin:0\">" << picture
                        << "<pre id=\"verdict\">not run</pre><script>" << checks
                        << "</script></body></html>\n";
    const std::string profile = folder + "/profile-" + run;
    std::ostringstream command;
    // The time limit keeps a hanging browser from blocking the test for good. Chromium refuses to
    // start as root with its sandbox on, hence the extra switch there.
    command << "timeout 180 '" << chromium << "' --headless --disable-gpu --disable-quic "
            << "--no-first-run --disable-background-networking --disable-component-update "
            << "--disable-sync " << (geteuid() == 0 ? "--no-sandbox " : "") << "--user-data-dir='"
            << profile << "' --dump-dom 'file://" << page << "' 2>/dev/null";
    // This gives null only when the shell could not be launched. A browser that fails to run shows
    // up below as a dump without a verdict.
    std::FILE* pipe = popen(command.str().c_str(), "r");
    if (pipe == nullptr) {
        return "chromium could not be started";
    }
    std::string dom;
    char chunk[4096];
    // Reads up to the end of the output before pclose, so the browser is never cut off while still
    // writing.
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) {
        dom.append(chunk, got);
    }
    pclose(pipe);
    const std::string open = "<pre id=\"verdict\">";
    const size_t at = dom.find(open);
    if (at == std::string::npos) {
        return "no verdict in the page Chromium dumped (" + std::to_string(dom.size()) + " bytes)";
    }
    // The length runs from behind the opening tag to the closing one: with the tag at 100, its 18
    // characters and the closing tag at 139, 21 characters are left. The dump is serialized HTML,
    // so a < or & in the verdict comes back as an entity, and quoted markup cannot end the text
    // early.
    return dom.substr(at + open.size(), dom.find("</pre>", at) - at - open.size());
}

}  // namespace orvane_testing
