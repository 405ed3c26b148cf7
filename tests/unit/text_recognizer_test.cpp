// The recognition engine on real rendered text with the installed language
// data: pixel layouts, the kept engine, and language strings it cannot use.
#include <gtest/gtest.h>

#include <string>

#include "app/owned.h"
#include "ocr/text_recognizer.h"
#include "support/text_image.h"

namespace {

using Pixbuf = GObjectPtr<GdkPixbuf>;
using Status = TextRecognizer::Status;

const char kLine[] = "The quick brown fox jumps over the lazy dog";
const char kOtherLine[] = "Pack my box with five dozen liquor jugs";

// The same sentence is rendered in each layout and must come back as identical text, so a reader
// that assumed three bytes per pixel or tightly packed rows would fail here.
TEST(TextRecognizer, ReadsEveryPixelLayoutTheSame) {
    struct Case {
        const char* what;
        vxtest::TextImageLayout layout;
    };
    const Case cases[] = {
        {"RGB", {false, 0}},
        {"RGBA", {true, 0}},
        {"RGB, padded rows", {false, 13}},
        {"RGBA, padded rows", {true, 8}},
    };
    TextRecognizer recognizer;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Pixbuf image(vxtest::render_text_image(kLine, "DejaVu Sans 28", c.layout));
        // Checks that the image really has the row layout the case asks for: a 100 pixel wide RGB
        // image with 13 spare bytes needs a rowstride of 100 * 3 + 13 = 313. Without this, a
        // padded case could pass on unpadded rows.
        ASSERT_EQ(
            gdk_pixbuf_get_rowstride(image.get()),
            gdk_pixbuf_get_width(image.get()) * (c.layout.alpha ? 4 : 3) + c.layout.spare_bytes);
        const TextRecognizer::Result result = recognizer.recognize(image.get(), "eng");
        EXPECT_EQ(result.status, Status::Text);
        // The recognized text ends in a newline that the rendered line does not have.
        EXPECT_EQ(result.text, std::string(kLine) + "\n");
    }
}

TEST(TextRecognizer, KeptEngineAnswersAsAFreshOneAndGoesWithTheLanguage) {
    Pixbuf first(vxtest::render_text_image(kLine));
    Pixbuf second(vxtest::render_text_image(kOtherLine, "DejaVu Serif 22"));

    // The reference is what an unused recognizer reads, not kOtherLine itself, so the comparison
    // below holds even if this font is misread in places.
    TextRecognizer fresh;
    const std::string fresh_text = fresh.recognize(second.get(), "eng+jpn").text;
    ASSERT_FALSE(fresh_text.empty());

    TextRecognizer kept;
    kept.recognize(first.get(), "eng+jpn");
    EXPECT_TRUE(kept.keeps("eng+jpn"));
    // Repeating the first image before switching to the second gives leftovers from earlier
    // requests a chance to show up as a difference from fresh_text.
    kept.recognize(first.get(), "eng+jpn");
    EXPECT_EQ(kept.recognize(second.get(), "eng+jpn").text, fresh_text);

    // Another language string replaces the kept engine.
    EXPECT_EQ(kept.recognize(first.get(), "eng").text, std::string(kLine) + "\n");
    EXPECT_TRUE(kept.keeps("eng"));
    EXPECT_FALSE(kept.keeps("eng+jpn"));
    kept.drop();
    EXPECT_FALSE(kept.keeps("eng"));
}

TEST(TextRecognizer, UnusableLanguageStringsFailWithoutKeepingAnything) {
    Pixbuf image(vxtest::render_text_image(kLine));
    // The last two entries are both 300 characters long (150 + 1 + 149 for the second), one as a
    // single code and one split by a plus sign.
    const std::string unusable[] = {
        "xyz",
        "eng jpn",
        " eng",
        "../eng",
        // Only exclusions: nothing to load.
        "~",
        "~eng",
        "~jpn",
        "+~eng",
        std::string(300, 'a'),
        std::string(150, 'e') + "+" + std::string(149, 'g'),
    };
    TextRecognizer recognizer;
    // Serves a usable language first, so the keeps("eng") check in the loop shows that a failed
    // request also gives up the engine from before.
    recognizer.recognize(image.get(), "eng");
    for (const std::string& language : unusable) {
        SCOPED_TRACE(language);
        EXPECT_EQ(recognizer.recognize(image.get(), language).status, Status::EngineFailed);
        EXPECT_FALSE(recognizer.keeps(language));
        EXPECT_FALSE(recognizer.keeps("eng"));
    }
    // Nothing is broken for the next request.
    EXPECT_EQ(recognizer.recognize(image.get(), "eng").text, std::string(kLine) + "\n");
}

TEST(TextRecognizer, EmptyCodesFallBackToTheEnginesDefault) {
    Pixbuf image(vxtest::render_text_image(kLine));
    TextRecognizer recognizer;
    // One recognizer takes all four strings in turn; "eng+" covers an empty code after a real one.
    for (const char* language : {"", "+", "++", "eng+"}) {
        SCOPED_TRACE(language);
        const TextRecognizer::Result result = recognizer.recognize(image.get(), language);
        EXPECT_EQ(result.status, Status::Text);
        EXPECT_EQ(result.text, std::string(kLine) + "\n");
    }
}

TEST(TextRecognizer, TinyAndBlankImagesGiveNoWords) {
    TextRecognizer recognizer;
    for (const auto& [width, height, alpha] :
         {std::tuple{1, 1, false}, std::tuple{1, 1, true}, std::tuple{3, 1, false},
          std::tuple{1, 400, true}, std::tuple{640, 480, false}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        Pixbuf image(gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, width, height));
        // gdk_pixbuf_new leaves the pixels uninitialized, so the fill is what makes the image
        // blank. The value is RGBA, opaque white; the alpha byte is ignored without an alpha
        // channel.
        gdk_pixbuf_fill(image.get(), 0xffffffff);
        const TextRecognizer::Result result = recognizer.recognize(image.get(), "eng");
        EXPECT_NE(result.status, Status::EngineFailed);
        // Spaces and newlines are tolerated, and an empty text passes too, since the search then
        // also returns npos.
        EXPECT_EQ(result.text.find_first_not_of(" \n"), std::string::npos) << result.text;
    }
}

}  // namespace
