/*
 * Checks how the editor page inserts uploaded images and button presets through the toolbar, the
 * format menu and the button grid. The fixture opens a new post holding "Hello world" with the
 * cursor after "Hello". It also replaces the platform's PNG file chooser with one that counts its
 * openings and answers with chosenFile, where an empty value acts as a cancel. Image tests then
 * inspect the uploads recorded by the fake service, the body text and any message box the page
 * shows. pickerSettled lets a test wait until the picker's background work and the service's
 * answers have all come back before it checks that nothing was inserted.
 */
#include "support/EditorPageFixture.h"

#include "support/ImageRoutes.h"

#include "Platform/FileChooser.h"
#include "Shared/App/FormatMenu.h"
#include "Shared/EditorPage/ButtonInsertMenuView.h"
#include "Shared/EditorPage/ButtonInsertSheet.h"
#include "Shared/EditorPage/EditorToolbar.h"
#include "Shared/PublishPage/PublishSheet.h"
#include "Shared/Views/CrossPlatformImagePicker.h"
#include "Shared/Views/Symbols.h"
#include "Reactive/MainScheduler.h"
#include "Shared/Views/CrossPlatformImagePickerStore.h"
#include "Uplinks/Transport/ServiceHost.h"

#include <QFile>
#include <functional>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>

using namespace scrivo;
using namespace scrivo::test;

namespace {

// An open new post with "Hello world" and the cursor after "Hello", the
// file chooser answering with `chosenFile`.
class EditorInsertionsTest : public EditorPageTest {
protected:
    // The picture's queue has passed everything the picker gave it, and the
    // main thread has taken in its results and every answer of the service.
    bool pickerSettled()
    {
        // The flag is shared, so the subscription can still write to it if it completes after
        // waitFor has given up and this frame is gone.
        auto passed = std::make_shared<bool>(false);
        // A no-op queued on the image scheduler and observed on the main scheduler arrives only
        // once the work queued ahead of it has passed both. Every service answer must then be
        // handled as well.
        rx::Single<int>::just(0)
            .subscribeOn(CrossPlatformImagePickerStore::imageScheduler())
            .observeOn(rx::mainScheduler())
            .subscribe([passed](int) { *passed = true; }, [](Error) {});
        return waitFor([&] { return *passed; }) && answersHandled();
    }

    void SetUp() override
    {
        EditorPageTest::SetUp();
        scrivo::testing::addImageRoutes(fake);
        // chosenFile is read at each opening, so a test can change it between clicks.
        platform::setPngFileChooserForTesting([this](QWidget *, platform::FileChosen chosen) {
            ++chooserOpened;
            chosen(chosenFile);
        });
        open(std::nullopt);
        page->textArea()->setFocus();
        QTest::keyClicks(page->textArea(), "Hello world");
        // Location 5 with length 0 puts the caret between "Hello" and " world".
        page->textArea()->setSelection({5, 0});
    }

    void TearDown() override
    {
        platform::setPngFileChooserForTesting(nullptr);
        EditorPageTest::TearDown();
    }

    QString twoByTwoPng()
    {
        // A known colour lets the upload test decode the sent bytes and compare a pixel.
        QImage image(2, 2, QImage::Format_RGBA8888);
        image.fill(QColor(10, 120, 200));
        const QString path = dir.filePath("dot.png");
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }

    std::vector<RecordedRequest> uploads() const
    {
        std::vector<RecordedRequest> found;
        for (auto &request : fake.requests())
            if (request.path == "/api/v1/image")
                found.push_back(request);
        return found;
    }

    std::optional<QString> chosenFile;
    int chooserOpened = 0;
};

} // namespace

TEST_F(EditorInsertionsTest, APickedPngIsUploadedAndItsImageLandsAtTheCursor)
{
    chosenFile = twoByTwoPng();
    auto *inserter = page->toolbar()->imageInserter();
    EXPECT_EQ(inserter->toolTip(), "Insert Image");
    inserter->click();
    EXPECT_EQ(chooserOpened, 1);
    // The fake numbers uploads from 1, so the first picture's address ends in 1.png and the
    // second's in 2.png.
    const std::string url = "https://cdn." + serviceHost() + "/image/upload/1.png";
    // The markdown image goes in at the caret, giving "Hello" + "![](url)" + " world", with no
    // space added.
    ASSERT_TRUE(waitFor([&] { return bodyText() == "Hello![](" + url + ") world"; })) << bodyText();
    EXPECT_EQ(page->store()->markdownBody().toStdString(), bodyText());
    EXPECT_FALSE(inserter->store()->pickerVisible());

    ASSERT_EQ(uploads().size(), 1u);
    const auto image = Json::parse(uploads()[0].body)["image"].get<std::string>();
    ASSERT_TRUE(image.starts_with("data:image/png;base64,"));
    // The 22 characters of "data:image/png;base64," are cut off before the rest is base64-decoded.
    const QImage sent = QImage::fromData(QByteArray::fromBase64(QByteArray::fromStdString(image.substr(22))), "PNG");
    EXPECT_EQ(sent.size(), QSize(2, 2));
    EXPECT_EQ(sent.pixelColor(1, 1), QColor(10, 120, 200));
    // The upload carries the logged-in account's session cookie.
    EXPECT_EQ(uploads()[0].header("Cookie"), "plumeway.sid=" + loginAccount.sid);

    // The same picture again is a second image.
    inserter->click();
    // Clicking again with the same file uploads it anew rather than reusing the first address.
    const std::string second = "https://cdn." + serviceHost() + "/image/upload/2.png";
    EXPECT_TRUE(waitFor([&] { return bodyText().find(second) != std::string::npos; })) << bodyText();
}

TEST_F(EditorInsertionsTest, NothingIsInsertedWhenTheUploadFailsOrNothingIsSent)
{
    struct Case {
        const char *name;
        bool picked;
        bool png;
        bool loggedIn;
        std::size_t requests;
        const char *said; // none: nothing to say
    };
    // Only the failing upload sends a request. A cancelled chooser and a logged-out account stay
    // silent, while a failed upload and an unreadable file each show a message.
    const Case cases[] = {
        {"failing upload", true, true, true, 1, "Could not upload image. The service failed (500)."},
        {"cancelled chooser", false, true, true, 0, nullptr},
        {"not an image", true, false, true, 0, "Could not upload image. The file is not a whole picture that can be used."},
        {"logged out", true, true, false, 0, nullptr},
    };
    // Every upload in this test is answered with 500.
    fake.on("POST", "/api/v1/image", Reply::json(500, R"({"error":"full"})"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t uploadsBefore = uploads().size();
        const std::size_t answeredBefore = fake.answeredCount();
        // Deleting every account logs the user out, and this lasts for all later cases, so the
        // logged-out case must stay last.
        if (!c.loggedIn)
            for (auto &account : context().fetchAccounts().objects)
                context().deleteObject(account);
        if (c.png) {
            chosenFile = twoByTwoPng();
        } else {
            QFile file(dir.filePath("notes.png"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("not a picture");
            file.close();
            chosenFile = file.fileName();
        }
        // A reset chooser answers with no file, as a cancelled dialog does.
        if (!c.picked)
            chosenFile.reset();
        ::testing::internal::CaptureStdout();
        page->toolbar()->imageInserter()->click();
        if (c.requests) {
            ASSERT_TRUE(fake.waitForAnswered(answeredBefore + c.requests, std::chrono::seconds(30)));
        }
        // Whatever the click started has come back: the picture's reading,
        // its upload's answer, and their results on the main thread.
        ASSERT_TRUE(pickerSettled());
        const std::string printed = ::testing::internal::GetCapturedStdout();
        // The error line appears on stdout exactly when an upload was attempted.
        EXPECT_EQ(printed.find("image upload error") != std::string::npos, c.requests > 0) << printed;
        EXPECT_EQ(uploads().size() - uploadsBefore, c.requests);
        EXPECT_EQ(bodyText(), "Hello world");
        EXPECT_FALSE(page->toolbar()->imageInserter()->store()->pickerVisible());
        // A request the service refused is said, never left silent.
        auto *box = page->findChild<QMessageBox *>();
        // A box must be visible exactly when the case names a message. The box is then closed and
        // waited on, so the next case finds only its own box.
        EXPECT_EQ(box != nullptr && box->isVisible(), c.said != nullptr);
        if (box) {
            EXPECT_EQ(box->text(), QString::fromLatin1(c.said ? c.said : ""));
            box->close();
            ASSERT_TRUE(waitFor([&] { return !page->findChild<QMessageBox *>(); }));
        }
    }
}

TEST_F(EditorInsertionsTest, TheGridShowsTheFivePresetsInOrder)
{
    // Index i of the presets is cell i of the grid, so the order checked here is the grid's order.
    const auto presets = ButtonInsertMenuView::presets();
    ASSERT_EQ(presets.size(), 5u);
    const std::vector<std::string> labels = {"Subscribe now", "Leave a comment", "Share this post",
                                             "Share this newsletter", "Custom"};
    const std::vector<std::string> contents = {
        R"(<button data-button-type="%%checkout_url%%">Subscribe now</button>)",
        R"(<button data-button-type="%%half-magic_comments_url%%">Leave a comment</button>)",
        R"(<button data-button-type="%%share_url%%">Share</button>)",
        R"(<button data-button-type="%%share_pub_url%%">Share this newsletter</button>)",
        R"(<button data-button-type="custom">Custom button</button>)"};
    ButtonInsertMenuView grid;
    for (std::size_t i = 0; i < presets.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(presets[i].label, labels[i]);
        // The share preset's button text is "Share" even though its label reads "Share this post".
        EXPECT_EQ(presets[i].content, contents[i]);
        EXPECT_TRUE(hasSymbol(presets[i].image));
        auto *cell = grid.cell(int(i));
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->accessibleName().toStdString(), labels[i]);
        // Each cell is at least the grid's cell size tall, and its caption must wrap instead of
        // being cut off.
        EXPECT_GE(cell->minimumHeight(), ButtonInsertMenuView::cellSize);
        const auto captions = cell->findChildren<QLabel *>();
        const bool wraps = std::any_of(captions.begin(), captions.end(), [&](QLabel *label) {
            return label->text().toStdString() == labels[i] && label->wordWrap();
        });
        EXPECT_TRUE(wraps);
    }
    // Asking for a cell past the five presets gives null.
    EXPECT_FALSE(grid.cell(5));
}

TEST_F(EditorInsertionsTest, TheFormatMenuOpensTheGridAndAChosenCellInsertsItsHtmlAsOneUndoStep)
{
    FormatMenu menu(menuFunctions);
    QAction *item = menu.action(FormatCommandId::insertButton);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->text(), "Insert Button…");
    EXPECT_TRUE(item->shortcut().isEmpty());
    ASSERT_TRUE(item->isEnabled());
    // Triggering the item opens the grid as a modal sheet on the page.
    item->trigger();
    ButtonInsertSheet *sheet = page->buttonMenu();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(sheet->isModal());

    const std::string html = R"(<button data-button-type="%%share_url%%">Share</button>)";
    // Cell 2 is the share preset, and its raw HTML goes in at the caret with no spacing.
    sheet->grid()->cell(2)->click();
    EXPECT_EQ(bodyText(), "Hello" + html + " world");
    EXPECT_EQ(page->store()->markdownBody().toStdString(), bodyText());
    ASSERT_TRUE(waitFor([&] { return !page->buttonMenu(); }));
    // The caret ends after the inserted HTML, at location 5 plus the HTML's length.
    EXPECT_EQ(page->textArea()->lastRange().location, qsizetype(5 + html.size()));

    // A single undo removes the whole insertion, which proves it was one undo step.
    page->textArea()->undo();
    EXPECT_EQ(bodyText(), "Hello world");

    // "Done" closes the grid and inserts nothing.
    item->trigger();
    ASSERT_TRUE(page->buttonMenu());
    page->buttonMenu()->doneButton()->click();
    ASSERT_TRUE(waitFor([&] { return !page->buttonMenu(); }));
    EXPECT_EQ(bodyText(), "Hello world");
}

TEST_F(EditorInsertionsTest, TheButtonIsSavedAsTheServicesButton)
{
    page->showButtonMenu();
    ASSERT_TRUE(page->buttonMenu());
    page->buttonMenu()->grid()->cell(4)->click();
    pause->advanceBy(3s);
    ASSERT_TRUE(waitUntilSaved(*page->store()));
    ASSERT_EQ(draftRequests().size(), 1u);
    // The saved draft_body is itself a JSON document inside the request's JSON, hence the double
    // parse. The custom preset must reach it as a button node whose url is custom.
    const auto body = Json::parse(Json::parse(draftRequests()[0].body)["draft_body"].get<std::string>());
    EXPECT_NE(body.dump().find(R"("type":"button")"), std::string::npos) << body.dump();
    EXPECT_NE(body.dump().find(R"("url":"custom")"), std::string::npos) << body.dump();
}

namespace {

// A PNG whose header claims `side` by `side` pixels over the data of a 2x2
// one: its size is read without decoding it.
QByteArray pngClaiming(const QByteArray &png, quint32 side)
{
    QByteArray patched = png;
    // IHDR's data follows the 8-byte signature and the chunk's length and type.
    const int data = 16;
    // Width and height are written big-endian, highest byte first: 20000 gives 00 00 4E 20,
    // written into bytes 16..19 and again into 20..23.
    for (int i = 0; i < 4; ++i) {
        patched[data + i] = char(side >> (24 - 8 * i));
        patched[data + 4 + i] = char(side >> (24 - 8 * i));
    }
    quint32 crc = 0xFFFFFFFFu;
    // PNG checks each chunk with CRC-32 over its type and data, so bytes 12 to 28 are rehashed bit
    // by bit with the reflected polynomial, starting from all ones and inverted at the end.
    // Without this, a decoder would reject the file as corrupt before reading its size.
    for (int i = 12; i < data + 13; ++i) { // the type and the 13 data bytes
        crc ^= quint8(patched[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    crc ^= 0xFFFFFFFFu;
    // The CRC is stored big-endian right after the 13 data bytes, at 29..32.
    for (int i = 0; i < 4; ++i)
        patched[data + 13 + i] = char(crc >> (24 - 8 * i));
    return patched;
}

} // namespace

TEST_F(EditorInsertionsTest, FilesThatCannotBeUsedAndAddressesThatMustNotGoInAreReportedInWords)
{
    QFile valid(twoByTwoPng());
    ASSERT_TRUE(valid.open(QIODevice::ReadOnly));
    const QByteArray png = valid.readAll();
    auto fileWith = [&](const char *name, const QByteArray &bytes) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    // A path of 3000 letters makes an address this test expects to be refused as too long.
    const std::string longAddress = "https://cdn." + serviceHost() + "/" + std::string(3000, 'a') + ".png";
    struct Case {
        const char *name;
        QString file;
        std::string answeredAddress; // none: the file must not be sent
        const char *reason;
        int status = 201;
    };
    // The first four cases fail on the local file and send nothing. The rest answer the upload
    // with an address or a status that must be refused.
    const Case cases[] = {
        {"text named .png", fileWith("notes.png", "not a picture"), {}, "The file is not a whole picture that can be used."},
        {"truncated", fileWith("half.png", png.left(png.size() / 2)), {}, "The file is not a whole picture that can be used."},
        {"gone", dir.filePath("gone.png"), {}, "The file could not be read."},
        {"past the cap", fileWith("huge.png", pngClaiming(png, 20000)), {}, "The picture is too large to upload."},
        {"script", valid.fileName(), "javascript:alert(1)",
         "The service answered with an address that is not a secure web address."},
        {"plain http", valid.fileName(), "http://cdn.example/a.png",
         "The service answered with an address that is not a secure web address."},
        {"injected lines", valid.fileName(), "https://cdn.example/a.png)\n# Heading\n[link](https://evil.example",
         "The service answered with an address that is not a secure web address."},
        {"too long", valid.fileName(), longAddress, "The service answered with an address that is too long."},
        {"refused", valid.fileName(), "https://cdn.example/a.png", "The service refused the picture (413).", 413},
        {"unavailable", valid.fileName(), "https://cdn.example/a.png", "The service is not available (503).", 503},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Only cases that reach the service replace the upload route; the others keep the route
        // set up in SetUp, which they never reach.
        if (!c.answeredAddress.empty())
            fake.on("POST", "/api/v1/image",
                    Reply::json(c.status, Json{{"url", c.answeredAddress}, {"bytes", png.size()}}.dump()));
        const std::size_t uploadsBefore = uploads().size();
        chosenFile = c.file;
        page->toolbar()->imageInserter()->click();
        QMessageBox *box = nullptr;
        ASSERT_TRUE(waitFor([&] {
            box = page->findChild<QMessageBox *>();
            return box && box->isVisible();
        }));
        EXPECT_EQ(box->text(), QStringLiteral("Could not upload image. ") + QString::fromLatin1(c.reason));
        // The box shows its text as plain text, so an address from the service is never rendered
        // as markup.
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        EXPECT_EQ(uploads().size() - uploadsBefore, c.answeredAddress.empty() ? 0u : 1u);
        EXPECT_EQ(bodyText(), "Hello world");
        box->close();
        ASSERT_TRUE(waitFor([&] { return !page->findChild<QMessageBox *>(); }));
    }
}

TEST_F(EditorInsertionsTest, AnAddressWithParenthesesAndEntitiesReadsBackAsTheSameAddress)
{
    // Parentheses, an HTML entity and a percent escape in the address must come through the
    // markdown image syntax and the conversion back to a document unchanged.
    const std::string address = "https://cdn.example/image/a(1))(&amp;b%202.png";
    fake.on("POST", "/api/v1/image", Reply::json(201, Json{{"url", address}, {"bytes", 1}}.dump()));
    chosenFile = twoByTwoPng();
    page->toolbar()->imageInserter()->click();
    ASSERT_TRUE(waitFor([&] { return bodyText().find("![](") != std::string::npos; })) << bodyText();
    const auto document = Json::parse(documentOf(bodyText()));
    // Every src attribute in the document tree is collected depth first, so the check requires
    // exactly one image and that it carries the raw address.
    const auto found = [&] {
        std::vector<std::string> sources;
        std::function<void(const Json &)> walk = [&](const Json &node) {
            if (node.contains("attrs") && node["attrs"].contains("src"))
                sources.push_back(node["attrs"]["src"].get<std::string>());
            if (node.contains("content"))
                for (const auto &child : node["content"])
                    walk(child);
        };
        walk(document);
        return sources;
    }();
    EXPECT_EQ(found, std::vector<std::string>{address}) << bodyText();
}
