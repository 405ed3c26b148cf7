// The display-free parts of the application shell: the interface language,
// the catalogue probes and the icon resource path.
#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/application.h"

namespace {

struct LanguageCase {
    const char* setting;
    const char* expected;  // "LANGUAGE" afterwards, with "fr" set before
};

TEST(ApplyUiLanguage, SetsLanguageUnlessEmptyOrSystem) {
    const LanguageCase cases[] = {
        {"", "fr"},
        {"system", "fr"},
        {"System", "System"},  // only the exact lower-case word means "leave it"
        {"de", "de"},
    };
    for (const LanguageCase& c : cases) {
        g_setenv("LANGUAGE", "fr", TRUE);
        apply_ui_language(c.setting);
        EXPECT_STREQ(g_getenv("LANGUAGE"), c.expected) << "setting \"" << c.setting << "\"";
    }
    g_unsetenv("LANGUAGE");
    apply_ui_language("system");
    EXPECT_EQ(g_getenv("LANGUAGE"), nullptr) << "\"system\" must not create the variable";
}

// A scratch working folder, removed afterwards.
class CatalogueDir : public ::testing::Test {
protected:
    void SetUp() override {
        g_autoptr(GError) error = nullptr;
        char* dir = g_dir_make_tmp("vellumix-app-XXXXXX", &error);
        ASSERT_NE(dir, nullptr) << error->message;
        root_ = dir;
        g_free(dir);
    }
    void TearDown() override {
        if (!root_.empty()) {
            const std::string command = "rm -rf '" + root_ + "'";
            ASSERT_EQ(system(command.c_str()), 0);
        }
    }

    // Creates root/<relative> as a file, or as a folder when `as_folder`.
    void make(const std::string& relative, bool as_folder = false) {
        const std::string path = root_ + "/" + relative;
        g_autofree char* parent = g_path_get_dirname(path.c_str());
        ASSERT_EQ(g_mkdir_with_parents(as_folder ? path.c_str() : parent, 0755), 0);
        if (!as_folder) {
            ASSERT_TRUE(g_file_set_contents(path.c_str(), "", 0, nullptr));
        }
    }

    std::string root_;
};

constexpr const char* kCatalogue = "ja/LC_MESSAGES/Vellumix.mo";

TEST_F(CatalogueDir, ReleaseBuildWinsOverDebugBuild) {
    make(std::string("build/") + kCatalogue);
    make(std::string("build-release/") + kCatalogue);
    make(kCatalogue);
    EXPECT_EQ(choose_catalogue_dir(root_.c_str()), root_ + "/build-release");
}

TEST_F(CatalogueDir, BuildFolderBeforeWorkingFolder) {
    make(std::string("build/") + kCatalogue);
    make(kCatalogue);
    EXPECT_EQ(choose_catalogue_dir(root_.c_str()), root_ + "/build");
}

TEST_F(CatalogueDir, WorkingFolderItself) {
    make(kCatalogue);
    EXPECT_EQ(choose_catalogue_dir(root_.c_str()), root_);
}

TEST_F(CatalogueDir, FolderNamedLikeTheCatalogueCounts) {
    make(kCatalogue, /*as_folder=*/true);
    EXPECT_EQ(choose_catalogue_dir(root_.c_str()), root_);
}

TEST_F(CatalogueDir, OnlyTheJapaneseCatalogueIsProbed) {
    make("build/de/LC_MESSAGES/Vellumix.mo");
    make("build/ja/LC_MESSAGES/Other.mo");
    make("build-release/ja");  // a file where the folder would be
    EXPECT_EQ(choose_catalogue_dir(root_.c_str()), "");
}

TEST_F(CatalogueDir, NothingFoundOrNoWorkingFolder) {
    EXPECT_EQ(choose_catalogue_dir(root_.c_str()), "");
    EXPECT_EQ(choose_catalogue_dir(nullptr), "");
}

TEST(ApplicationResourcePath, SlashFormOfTheIdentifier) {
    EXPECT_EQ(application_resource_path(), "/org/vellumix/Vellumix");
}

}  // namespace
