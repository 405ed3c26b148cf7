// The recognition-language catalogue against real data folders: the engine's
// default search is pointed at a folder the test builds from links to the
// installed language data.
#include <gtest/gtest.h>

#include <glib.h>
#include <glib/gstdio.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "settings/ocr_languages.h"

namespace {

using Codes = std::vector<std::string>;

// The tests link eng, osd, jpn and chi_sim data and the configs folder from here. If one is not
// installed, make_folder stops with the missing path.
const char* const kInstalledData = "/usr/share/tesseract-ocr/5/tessdata";

// Gives each test a temporary root and puts TESSDATA_PREFIX back afterwards. SetUp only chooses
// the path of the data folder; make_folder creates it, so a test can also scan a folder that does
// not exist.
class OcrLanguages : public ::testing::Test {
protected:
    void SetUp() override {
        g_autofree char* root = g_dir_make_tmp("vx-tessdata-XXXXXX", nullptr);
        ASSERT_NE(root, nullptr);
        root_ = root;
        folder_ = root_ + "/tessdata";
        // Copied now because scan() overwrites the variable, after which the returned pointer may
        // no longer be valid. had_prefix_ tells an unset variable from one set to an empty string.
        const char* old = g_getenv("TESSDATA_PREFIX");
        had_prefix_ = old != nullptr;
        if (had_prefix_)
            old_prefix_ = old;
    }
    void TearDown() override {
        if (had_prefix_)
            g_setenv("TESSDATA_PREFIX", old_prefix_.c_str(), TRUE);
        else
            g_unsetenv("TESSDATA_PREFIX");
        // A test may have left the folder with mode 0, which would keep rm from listing it when
        // not running as root. If the folder was never made, the call just fails.
        g_chmod(folder_.c_str(), 0755);
        // rm removes the links themselves and does not follow them, so the installed data stays.
        g_autofree char* command = g_strdup_printf("rm -rf '%s'", root_.c_str());
        ASSERT_EQ(system(command), 0);
    }

    // Makes the data folder, with links to installed files and empty stand-ins.
    void make_folder(const std::vector<std::string>& linked,
                     const std::vector<std::string>& plain = {}) {
        // Fails if the folder is already there, so it can run once per SetUp.
        ASSERT_EQ(g_mkdir(folder_.c_str(), 0755), 0);
        for (const std::string& name : linked) {
            const std::string target = std::string(kInstalledData) + "/" + name;
            // symlink() succeeds even when its target is missing, so the target is checked first.
            ASSERT_TRUE(g_file_test(target.c_str(), G_FILE_TEST_EXISTS)) << target;
            ASSERT_EQ(symlink(target.c_str(), (folder_ + "/" + name).c_str()), 0);
        }
        for (const std::string& name : plain)
            ASSERT_TRUE(g_file_set_contents((folder_ + "/" + name).c_str(), "", 0, nullptr));
    }

    // Runs the catalogue with the engine's search pointed at `prefix`.
    Codes scan(const std::string& prefix, std::string* errors = nullptr) {
        g_setenv("TESSDATA_PREFIX", prefix.c_str(), TRUE);
        ::testing::internal::CaptureStderr();
        // The prefix has to be set before this call, and stderr is captured only around it, so the
        // text holds just what the catalogue prints.
        Codes codes = get_installed_ocr_languages();
        const std::string err = ::testing::internal::GetCapturedStderr();
        if (errors != nullptr)
            *errors = err;
        return codes;
    }

    std::string root_;
    std::string folder_;
    bool had_prefix_ = false;
    std::string old_prefix_;
};

// The links are made in the order eng, osd, jpn, chi_sim, so the expected list shows both the
// sorting and the removal of osd.
TEST_F(OcrLanguages, ListsTheDataFilesInByteOrderWithoutOsd) {
    make_folder({"eng.traineddata", "osd.traineddata", "jpn.traineddata", "chi_sim.traineddata"});
    std::string errors;
    EXPECT_EQ(scan(folder_, &errors), (Codes{"chi_sim", "eng", "jpn"}));
    // Both warnings checked further down begin with these words, so one search rules out either.
    EXPECT_EQ(errors.find("Could not"), std::string::npos) << errors;
}

// The name must end in the suffix and have something before it: "kor.traineddata.bak" fails the
// first rule, ".traineddata" the second.
TEST_F(OcrLanguages, OnlyTheDataSuffixCounts) {
    // Codes need not be known ones; files with other suffixes and a folder of
    // configurations are no languages. "Zz" sorts before "deu" in byte order.
    make_folder({"eng.traineddata", "configs"},
                {"deu_latf.traineddata", "Zz.traineddata", "eng.user-words", "kor.traineddata.bak",
                 "traineddata", ".traineddata"});
    ASSERT_EQ(g_mkdir((folder_ + "/fra").c_str(), 0755), 0);
    EXPECT_EQ(scan(folder_), (Codes{"Zz", "deu_latf", "eng"}));
}

TEST_F(OcrLanguages, FallsBackToEnglishAndJapanese) {
    // The two warnings are independent. An empty folder can be listed, so only the engine's start
    // with 'eng' fails; a missing folder fails both ways.
    struct Case {
        const char* what;
        std::vector<std::string> linked;
        bool create;
        bool warns_init;
        bool warns_scan;
    };
    const Case cases[] = {
        {"no folder", {}, false, true, true},
        {"empty folder", {}, true, true, false},
        {"osd only", {"osd.traineddata"}, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.create)
            make_folder(c.linked);
        std::string errors;
        EXPECT_EQ(scan(folder_, &errors), (Codes{"eng", "jpn"}));
        EXPECT_EQ(errors.find("Warning: Could not initialize Tesseract with 'eng' language. "
                              "Trying to find tessdata directory anyway.\n") != std::string::npos,
                  c.warns_init)
            << errors;
        EXPECT_EQ(errors.find("Could not scan tessdata directory at " + folder_ + "/: ") !=
                      std::string::npos,
                  c.warns_scan)
            << errors;
        // Each row needs a fresh root, since make_folder cannot run twice on one. The last SetUp
        // here is matched by the framework's own TearDown.
        TearDown();
        SetUp();
    }
}

// Clears the capabilities that let root read any folder from the calling
// thread's effective set, and gives them back on destruction.
class WithoutReadOverride {
public:
    WithoutReadOverride() {
        if (geteuid() != 0)
            return;
        // Version 3 describes the capabilities in two 32-bit halves, which is why the data arrays
        // have two elements.
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        if (syscall(SYS_capget, &header_, saved_) != 0)
            return;
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        // Both capability numbers are below 32, so they are in the first half. The permitted set
        // is left alone, which is what lets the destructor raise them again.
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        active_ = syscall(SYS_capset, &header_, lowered) == 0;
    }
    ~WithoutReadOverride() {
        if (active_)
            syscall(SYS_capset, &header_, saved_);
    }
    // True when folder permissions apply to this thread: it is not root, or the capabilities were
    // dropped.
    bool works() const { return geteuid() != 0 || active_; }

private:
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
    bool active_ = false;
};

// The folder does hold eng and deu data, so the expected eng and jpn can only be the fallback.
TEST_F(OcrLanguages, UnreadableFolderIsReportedAndFallsBack) {
    make_folder({"eng.traineddata"}, {"deu.traineddata"});
    ASSERT_EQ(g_chmod(folder_.c_str(), 0), 0);
    WithoutReadOverride unprivileged;
    // With the capabilities still in effect root would list the folder despite mode 0, and the
    // test would prove nothing.
    ASSERT_TRUE(unprivileged.works());
    std::string errors;
    EXPECT_EQ(scan(folder_, &errors), (Codes{"eng", "jpn"}));
    EXPECT_NE(errors.find("Could not scan tessdata directory at " + folder_ + "/: "),
              std::string::npos)
        << errors;
}

// Codes are matched exactly: "eng" has a name, but "ENG" comes back as it went in, as do
// "deu_latf" and the empty string.
TEST(OcrDisplayNames, NativeNamesAndUnknownCodesUnchanged) {
    const std::pair<const char*, const char*> cases[] = {
        {"eng", "English"},
        {"jpn", "日本語"},
        {"jpn_vert", "日本語（縦書き）"},
        {"chi_sim", "中国語（簡体字）"},
        {"chi_tra", "中国語（繁体字）"},
        {"kor", "한국어"},
        {"osd", "Orientation & Script Detection"},
        {"vie", "Tiếng Việt"},
        {"afr", "Afrikaans"},
        {"ENG", "ENG"},
        {"deu_latf", "deu_latf"},
        {"", ""},
    };
    for (const auto& [code, name] : cases)
        EXPECT_EQ(get_tesseract_display_name(code), name) << code;
}

}  // namespace
