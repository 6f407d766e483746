// The access keys of every form: within what one Alt+key can reach (a form with its menu bar,
// one page of a tab control at a time, one menu), the French keys are unique wherever the
// German ones are.
#include "platform/Dialogs.h"
#include "platform/LanguageModule.h"
#include "receiver/RecForm.h"
#include "receiver/forms/InfoForm.h"
#include "receiver/forms/KonfigForm.h"
#include "receiver/forms/KonvertForm.h"
#include "receiver/forms/OptionsForm.h"
#include "support/Files.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTranslator>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace {

using platform::DialogHook;

// The key after the single "&" of `text`, in lower case; none without one.
std::optional<QChar> AccessKey(const QString& text) {
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&')
            continue;
        if (text[i + 1] != '&')
            return text[i + 1].toLower();
        ++i;
    }
    return std::nullopt;
}

// Each scope of one Alt+key with the texts that carry a key in it.
using Scopes = std::map<std::string, QStringList>;

// The page of a tab control that `widget` lies on, or nullptr.
const QWidget* TabPage(const QWidget* widget, const QWidget& form) {
    for (const QWidget* w = widget; w && w != &form; w = w->parentWidget()) {
        const QWidget* parent = w->parentWidget();
        if (parent && parent->parentWidget() &&
            qobject_cast<const QTabWidget*>(parent->parentWidget()))
            return w;
    }
    return nullptr;
}

Scopes ScopesOf(const QWidget& form) {
    const std::string name = form.metaObject()->className();
    QStringList common;
    std::map<const QWidget*, QStringList> pages;
    const auto add = [&](const QWidget* owner, const QString& text) {
        if (!AccessKey(text))
            return;
        if (const QWidget* page = TabPage(owner, form))
            pages[page] << text;
        else
            common << text;
    };
    for (const QWidget* w : form.findChildren<QWidget*>()) {
        if (qobject_cast<const QMenu*>(w->window()) || qobject_cast<const QMenu*>(w))
            continue;
        if (const auto* button = qobject_cast<const QAbstractButton*>(w))
            add(w, button->text());
        else if (const auto* box = qobject_cast<const QGroupBox*>(w))
            add(w, box->title());
        else if (const auto* label = qobject_cast<const QLabel*>(w); label && label->buddy())
            add(w, label->text());
        else if (const auto* tabs = qobject_cast<const QTabWidget*>(w))
            for (int i = 0; i < tabs->count(); ++i)
                add(tabs, tabs->tabText(i));
        else if (const auto* bar = qobject_cast<const QMenuBar*>(w))
            for (const QAction* action : bar->actions())
                add(bar, action->text());
    }
    Scopes scopes;
    if (pages.empty())
        scopes[name] = common;
    for (const auto& [page, texts] : pages)
        scopes[name + " page " + page->objectName().toStdString()] = common + texts;
    // The menus of the form; Qt's own (a menu bar's overflow) have no name.
    for (const QMenu* menu : form.findChildren<QMenu*>()) {
        if (menu->objectName().isEmpty())
            continue;
        QStringList& texts = scopes[name + " menu " + menu->objectName().toStdString()];
        for (const QAction* action : menu->actions())
            if (AccessKey(action->text()))
                texts << action->text();
    }
    return scopes;
}

// The texts whose key another text of the scope has too.
QStringList Clashes(const QStringList& texts) {
    QStringList clashing;
    for (const QString& text : texts)
        for (const QString& other : texts)
            if (&text != &other && AccessKey(text) == AccessKey(other)) {
                clashing << text;
                break;
            }
    return clashing;
}

TEST(FormMnemonics, UniqueInFrenchWhereTheyAreInGerman) {
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const std::string root = temp.path().toStdString();
    std::filesystem::create_directories(root + "/prog");
    testfiles::Put(root + "/prog/QUORRIN.INI",
                   "[Quorrin]\r\n[Platform]\r\nCOM1=" + root + "/prog/no-such-tty\r\n");
    DialogHook::Install();
    TRecForm recForm(StartupInfo{{"/C"}, root + "/prog", root});
    ReceiverContext& ctx = recForm.Context();
    TOptionsForm optionsForm(ctx.dirs);
    TInfoForm infoForm;
    TKonfigForm konfigForm(ctx.konfig, ctx.dirs);
    TKonvertForm konvertForm(ctx.dirs);
    const QWidget* forms[] = {&recForm, &optionsForm, &infoForm, &konfigForm, &konvertForm};

    Scopes german;
    for (const QWidget* form : forms)
        german.merge(ScopesOf(*form));
    const std::unique_ptr<QTranslator> french =
        platform::ReadLanguageModule(QUORRIN_BIN_DIR "/Quorrin32.FRA");
    ASSERT_NE(french, nullptr) << "build the target french_module";
    QCoreApplication::installTranslator(french.get());
    platform::ReloadAllForms();
    Scopes translated;
    for (const QWidget* form : forms)
        translated.merge(ScopesOf(*form));
    QCoreApplication::removeTranslator(french.get());
    platform::ReloadAllForms();
    DialogHook::Uninstall();

    ASSERT_EQ(translated.size(), german.size());
    EXPECT_TRUE(german.count("TKonfigForm"));
    for (const auto& [scope, texts] : german) {
        SCOPED_TRACE(scope);
        EXPECT_EQ(translated[scope].size(), texts.size()) << "a key lost or gained";
        if (Clashes(texts).isEmpty()) {
            EXPECT_EQ(Clashes(translated[scope]).join(" | ").toStdString(), "");
        }
    }
}

} // namespace
