// The display-free parts of the application shell: the interface language,
// the catalogue probes and the icon resource path.
#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "app/application.h"
#include "support/file_support.h"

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
    // Creates root/<relative> as a file, or as a folder when `as_folder`.
    void make(const std::string& relative, bool as_folder = false) {
        const std::string path = root_ + "/" + relative;
        g_autofree char* parent = g_path_get_dirname(path.c_str());
        ASSERT_EQ(g_mkdir_with_parents(as_folder ? path.c_str() : parent, 0755), 0);
        if (!as_folder) {
            ASSERT_TRUE(g_file_set_contents(path.c_str(), "", 0, nullptr));
        }
    }

    vxtest::ScratchFolder scratch_{"vellumix-app"};
    const std::string root_ = scratch_.path();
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

// Whether the running binary is the one in its build folder decides whether
// catalogues below the working folder count at all.
TEST_F(CatalogueDir, RunsFromFolderOnlyForTheFolderItself) {
    make("build/vellumix");
    make("build-release/vellumix");
    make("build/sub/vellumix");
    ASSERT_EQ(symlink((root_ + "/build").c_str(), (root_ + "/link").c_str()), 0);
    const std::string build = root_ + "/build";
    struct Case {
        std::string exe, folder;
        bool expected;
    };
    const Case cases[] = {
        {build + "/vellumix", build, true},
        {build + "/vellumix", build + "/", true},
        {root_ + "/link/vellumix", build, true},  // either side through a link
        {build + "/vellumix", root_ + "/link", true},
        {build + "/sub/vellumix", build, false},
        {root_ + "/build-release/vellumix", build, false},  // a name that merely starts alike
        {"/usr/bin/vellumix", build, false},
        {build + "/vellumix", root_ + "/gone", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(runs_from_folder(c.exe.c_str(), c.folder.c_str()), c.expected)
            << c.exe << " in " << c.folder;
    EXPECT_FALSE(runs_from_folder(nullptr, build.c_str()));
    EXPECT_FALSE(runs_from_folder((build + "/vellumix").c_str(), nullptr));
}

TEST(ApplicationResourcePath, SlashFormOfTheIdentifier) {
    EXPECT_EQ(application_resource_path(), "/org/vellumix/Vellumix");
}

}  // namespace
