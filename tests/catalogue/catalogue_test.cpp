// Tests of the catalogue tree model: insertion, removal with the listing files, lookups in
// their orders, and the moves of drag and drop.
#include "catalogue/catalogue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>
#include <string>
#include <vector>

#include "base/settings.h"
#include "tests/support/test_support.h"

namespace {

DiscEntry Disc(const std::string& title, const std::string& listing, ItemId id = 0, int16_t media = CdRom)
{
    DiscEntry disc;
    disc.title = title;
    disc.listingFile = listing;
    disc.itemId = id;
    disc.mediaType = media;
    return disc;
}

CatalogueFolder Folder(const std::string& name, ItemId id = 0)
{
    CatalogueFolder folder;
    folder.name = name;
    folder.itemId = id;
    return folder;
}

std::vector<std::string> Titles(const CatalogueFolder& folder)
{
    std::vector<std::string> titles;
    for (const DiscEntry& disc : folder.discs)
        titles.push_back(disc.title);
    return titles;
}

std::vector<std::string> Names(const CatalogueFolder& folder)
{
    std::vector<std::string> names;
    for (const CatalogueFolder& child : folder.folders)
        names.push_back(child.name);
    return names;
}

// Every parent reference matches the sequence holding the node.
void ExpectLinked(const CatalogueFolder& folder)
{
    for (const DiscEntry& disc : folder.discs)
        EXPECT_EQ(disc.parent, &folder) << disc.title;
    for (const CatalogueFolder& child : folder.folders) {
        EXPECT_EQ(child.parent, &folder) << child.name;
        ExpectLinked(child);
    }
}

class CatalogueModel : public ::testing::Test {
protected:
    void SetUp() override
    {
        snprintf(baseFolder, sizeof baseFolder, "%s", scratch.win().c_str());
        MakePosixFolder(scratch.posix("data"));
        ClearCatalogue();
    }
    void TearDown() override { ClearCatalogue(); }

    // A listing file in the data folder.
    std::string Listing(const std::string& name)
    {
        std::string path = scratch.posix("data/" + name);
        WriteFileBytes(path, "cpfZ");
        return path;
    }

    // root: discs r1 (id 1); folders A (100001) { discs a1 (2); folder B (100002) { disc b1 (3) } },
    //       C (100003) { disc c1 (4) }
    void BuildTree()
    {
        AppendDisc(CatalogueRoot, Disc("r1", "0001.cpf", 1));
        CatalogueFolder* a = AppendFolder(CatalogueRoot, Folder("A", 100001));
        AppendDisc(*a, Disc("a1", "0002.cpf", 2));
        CatalogueFolder* b = AppendFolder(*a, Folder("B", 100002));
        AppendDisc(*b, Disc("b1", "0003.cpf", 3));
        CatalogueFolder* c = AppendFolder(CatalogueRoot, Folder("C", 100003));
        AppendDisc(*c, Disc("c1", "0004.cpf", 4));
        RelinkParents(CatalogueRoot, nullptr);
        for (const char* name : {"0001.cpf", "0002.cpf", "0003.cpf", "0004.cpf"})
            Listing(name);
    }

    ScratchFolder scratch;
};

TEST_F(CatalogueModel, InsertionKeepsPositionsAndAppendsPastTheEnd)
{
    CatalogueFolder& root = CatalogueRoot;
    InsertDisc(root, Disc("b", "1.cpf"), 0);
    InsertDisc(root, Disc("d", "2.cpf"), 5);   // past the end: appended
    InsertDisc(root, Disc("a", "3.cpf"), 0);
    InsertDisc(root, Disc("c", "4.cpf"), 2);
    AppendDisc(root, Disc("e", "5.cpf"));
    EXPECT_EQ(Titles(root), (std::vector<std::string>{"a", "b", "c", "d", "e"}));

    // Names need be neither unique nor non-empty.
    AppendFolder(root, Folder("same"));
    InsertFolder(root, Folder("same"), 99);
    InsertFolder(root, Folder(""), 1);
    EXPECT_EQ(Names(root), (std::vector<std::string>{"same", "", "same"}));
    ExpectLinked(root);
}

TEST_F(CatalogueModel, RemovalDeletesListingFilesAtEveryDepth)
{
    BuildTree();
    std::string unrelated = Listing("0099.cpf");

    RemoveFolder(CatalogueRoot, 0);  // A with a1 and, inside B, b1
    EXPECT_FALSE(PosixExists(scratch.posix("data/0002.cpf")));
    EXPECT_FALSE(PosixExists(scratch.posix("data/0003.cpf")));
    EXPECT_TRUE(PosixExists(scratch.posix("data/0001.cpf")));
    EXPECT_TRUE(PosixExists(scratch.posix("data/0004.cpf")));
    EXPECT_EQ(Names(CatalogueRoot), (std::vector<std::string>{"C"}));
    ExpectLinked(CatalogueRoot);

    // The only disc of a folder goes the same way as one of several, its listing also when
    // an older merge left it read-only.
    ASSERT_EQ(chmod(scratch.posix("data/0004.cpf").c_str(), 0444), 0);
    RemoveDisc(CatalogueRoot.folders[0], 0);
    EXPECT_TRUE(CatalogueRoot.folders[0].discs.empty());
    EXPECT_FALSE(PosixExists(scratch.posix("data/0004.cpf")));

    // A listing file that is already gone does not stop the removal.
    DeleteFileA((std::string(baseFolder) + "\\data\\0001.cpf").c_str());
    RemoveDisc(CatalogueRoot, 0);
    EXPECT_TRUE(CatalogueRoot.discs.empty());
    EXPECT_TRUE(PosixExists(unrelated));
}

TEST_F(CatalogueModel, ListingNamesThatLeaveTheDataFolderDeleteNothing)
{
    // Files outside the data folder that a hostile or damaged name could point at.
    WriteFileBytes(scratch.posix("victim.cpf"), "keep");
    MakePosixFolder(scratch.posix("data/sub"));
    WriteFileBytes(scratch.posix("data/sub/inner.cpf"), "keep");
    const std::string base = scratch.win();
    const char* names[] = {"..\\victim.cpf", "../victim.cpf", "sub\\inner.cpf", "sub/inner.cpf",
                           "..", ".", "", "C:victim.cpf"};
    std::string absolute = base + "\\victim.cpf";
    for (const char* name : names)
        AppendDisc(CatalogueRoot, Disc("x", name));
    AppendDisc(CatalogueRoot, Disc("x", absolute));
    AppendDisc(CatalogueRoot, Disc("x", "\\" + absolute));
    while (!CatalogueRoot.discs.empty())
        RemoveDisc(CatalogueRoot, 0);
    EXPECT_TRUE(PosixExists(scratch.posix("victim.cpf")));
    EXPECT_TRUE(PosixExists(scratch.posix("data/sub/inner.cpf")));
    EXPECT_TRUE(PosixExists(scratch.posix("data")));
    EXPECT_TRUE(PosixExists(scratch.posix("data/sub")));
}

TEST_F(CatalogueModel, ClearingTheCatalogueDeletesNoListingFile)
{
    BuildTree();
    ClearCatalogue();
    EXPECT_TRUE(CatalogueRoot.discs.empty());
    EXPECT_TRUE(CatalogueRoot.folders.empty());
    for (const char* name : {"0001.cpf", "0002.cpf", "0003.cpf", "0004.cpf"})
        EXPECT_TRUE(PosixExists(scratch.posix(std::string("data/") + name))) << name;
}

TEST_F(CatalogueModel, LookupsFollowTheirOrders)
{
    BuildTree();
    // A deep disc with the same id as a disc of the root: subfolders come first.
    CatalogueRoot.folders[0].folders[0].discs[0].itemId = 1;
    int position = -1;
    DiscEntry* found = FindDiscById(CatalogueRoot, 1, &position);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->title, "b1");
    EXPECT_EQ(position, 0);

    EXPECT_EQ(FindFolderById(CatalogueRoot, 0), &CatalogueRoot);
    position = -1;
    CatalogueFolder* c = FindFolderById(CatalogueRoot, 100003, &position);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->name, "C");
    EXPECT_EQ(position, 1);
    EXPECT_EQ(FindFolderById(CatalogueRoot, 100002)->name, "B");
    EXPECT_EQ(FindFolderById(CatalogueRoot, 100042), nullptr);
    EXPECT_EQ(FindDiscById(CatalogueRoot, 42), nullptr);

    // A child folder is compared before its own subtree is searched.
    CatalogueRoot.folders[0].folders[0].itemId = 100003;
    EXPECT_EQ(FindFolderById(CatalogueRoot, 100003)->name, "B");

    CatalogueRoot.folders[1].treeItem = 77;
    CatalogueRoot.folders[0].discs[0].treeItem = 78;
    EXPECT_EQ(FindFolderByItem(CatalogueRoot, 77, &position)->name, "C");
    EXPECT_EQ(FindDiscByItem(CatalogueRoot, 78, &position)->title, "a1");

    // Listing names match whatever the case of their ASCII letters, and only whole names.
    ASSERT_NE(FindDiscByListingName(CatalogueRoot, "0004.CPF"), nullptr);
    EXPECT_EQ(FindDiscByListingName(CatalogueRoot, "0004.CPF")->title, "c1");
    EXPECT_EQ(FindDiscByListingName(CatalogueRoot, "0004.cp"), nullptr);
    EXPECT_EQ(FindDiscByListingName(CatalogueRoot, "0004.cpfx"), nullptr);

    // Only folders strictly below count, never the folder itself or discs.
    CatalogueRoot.folders[0].treeItem = 10;
    CatalogueRoot.folders[0].folders[0].treeItem = 11;
    EXPECT_TRUE(IsItemInSubtree(CatalogueRoot, 11));
    EXPECT_TRUE(IsItemInSubtree(CatalogueRoot.folders[0], 11));
    EXPECT_FALSE(IsItemInSubtree(CatalogueRoot.folders[0], 10));
    EXPECT_FALSE(IsItemInSubtree(CatalogueRoot, 78));
}

TEST_F(CatalogueModel, MovingAFolderKeepsItsContentAndFiles)
{
    BuildTree();
    // B (inside A) into C.
    CatalogueFolder* b = FindFolderById(CatalogueRoot, 100002);
    CatalogueFolder* moved = MoveFolder(*b, 100003, Into);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->name, "B");
    EXPECT_EQ(Titles(*moved), (std::vector<std::string>{"b1"}));
    EXPECT_EQ(moved->parent, FindFolderById(CatalogueRoot, 100003));
    EXPECT_TRUE(FindFolderById(CatalogueRoot, 100001)->folders.empty());
    EXPECT_TRUE(PosixExists(scratch.posix("data/0003.cpf")));

    // C before A, then A after C's old place: order C, A.
    MoveFolder(*FindFolderById(CatalogueRoot, 100003), 100001, Before);
    EXPECT_EQ(Names(CatalogueRoot), (std::vector<std::string>{"C", "A"}));
    // After its own previous sibling and before its own next sibling: unchanged.
    MoveFolder(*FindFolderById(CatalogueRoot, 100001), 100003, After);
    EXPECT_EQ(Names(CatalogueRoot), (std::vector<std::string>{"C", "A"}));
    MoveFolder(*FindFolderById(CatalogueRoot, 100003), 100001, Before);
    EXPECT_EQ(Names(CatalogueRoot), (std::vector<std::string>{"C", "A"}));
    ExpectLinked(CatalogueRoot);
    for (const char* name : {"0001.cpf", "0002.cpf", "0003.cpf", "0004.cpf"})
        EXPECT_TRUE(PosixExists(scratch.posix(std::string("data/") + name))) << name;
}

TEST_F(CatalogueModel, MovingADiscKeepsItsFileTitleMediaAndTotals)
{
    BuildTree();
    DiscEntry* a1 = FindDiscById(CatalogueRoot, 2);
    a1->mediaType = Dvd;
    a1->lowSizeSum = 0x89ABCDEFu;
    a1->totalSize = 0x123456789ull;

    DiscEntry* moved = MoveDisc(*a1, 0, Into);  // to the end of the root's discs
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(Titles(CatalogueRoot), (std::vector<std::string>{"r1", "a1"}));
    EXPECT_EQ(moved->listingFile, "0002.cpf");
    EXPECT_EQ(moved->mediaType, Dvd);
    EXPECT_EQ(moved->lowSizeSum, 0x89ABCDEFu);
    EXPECT_EQ(moved->totalSize, 0x123456789ull);
    EXPECT_EQ(moved->parent, &CatalogueRoot);
    EXPECT_TRUE(PosixExists(scratch.posix("data/0002.cpf")));

    // Before and after another disc, across folders.
    MoveDisc(*FindDiscById(CatalogueRoot, 2), 4, Before);
    EXPECT_EQ(Titles(*FindFolderById(CatalogueRoot, 100003)), (std::vector<std::string>{"a1", "c1"}));
    MoveDisc(*FindDiscById(CatalogueRoot, 1), 4, After);
    EXPECT_EQ(Titles(*FindFolderById(CatalogueRoot, 100003)), (std::vector<std::string>{"a1", "c1", "r1"}));
    EXPECT_TRUE(CatalogueRoot.discs.empty());
    ExpectLinked(CatalogueRoot);
    for (const char* name : {"0001.cpf", "0002.cpf", "0003.cpf", "0004.cpf"})
        EXPECT_TRUE(PosixExists(scratch.posix(std::string("data/") + name))) << name;
}

}  // namespace
