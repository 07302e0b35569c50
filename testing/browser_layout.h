// A picture laid out in headless Chromium and checked through the DOM (getBBox): no two texts
// overlap, every text lies inside the picture, and every element that needs a tooltip has one.
// For the tests of the SVG pictures; they skip where no Chromium is installed.
#ifndef ORVANE_TESTING_BROWSER_LAYOUT_H
#define ORVANE_TESTING_BROWSER_LAYOUT_H

#include <string>

namespace orvane_testing {

// The installed Chromium's path, or empty when there is none.
std::string FindChromium();

struct LayoutCheck {
    std::string tipped;  // CSS selector of the elements that need a <title> (theirs or their
                         // parent's)
    std::string extra;   // more JavaScript run after the checks: it may push text to `problems`
                         // and use `svg`
};

// The page's verdict once Chromium has laid out the SVG file svgPath: "PASS texts=N tipped=M",
// "FAIL n: what", or what kept Chromium from giving one. folder takes the page and a profile.
std::string LayoutVerdict(const std::string& chromium, const std::string& folder,
                          const std::string& svgPath, const LayoutCheck& check);

}  // namespace orvane_testing

#endif
