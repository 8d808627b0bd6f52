/*
 * Shows and changes the access level for AI apps, and puts text on the clipboard for the AI apps
 * settings. A menu choice goes through setAIAccessLevel, which writes to the settings model at
 * once for Off and after the keyring's answer for the other levels. The card keeps no level of its
 * own: it reads the preferences again whenever the model reports a change. Work that finishes
 * later holds the model through a QPointer and does nothing once the model is gone.
 */
#include "UI/Settings/AIAccessCard.h"

#include "bridge/AIAccess.h"
#include "kit/KitTimers.h"
#include "kit/Toasts.h"
#include "platform/SecretStore.h"
#include "UI/Settings/SettingsControls.h"
#include "UI/Settings/SettingsMenuButton.h"
#include "UI/Settings/SettingsModel.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QVBoxLayout>

namespace roza {

namespace {

QString qText(std::string_view text) { return QString::fromUtf8(text.data(), int(text.size())); }

} // namespace

void setAIAccessLevel(SettingsModel& settings, AIAccessLevel level) {
    // The main thread's count of choices: a later one wins over an earlier one still waiting for the keyring.
    static int choices = 0;
    // Off is counted too, so it also cancels a choice still waiting: Look takes 1, Off takes 2 and
    // writes at once, and when the keyring answers for Look, 1 no longer equals 2 and nothing is
    // written.
    const int choice = ++choices;
    // The level is stored as two switches: Off is false and false, Look is true and false, Look
    // and save is true and true.
    const auto write = [level](SettingsModel& model) {
        model.set(PrefKeys::aiAccess, JSONValue::boolean(level != AIAccessLevel::off));
        model.set(PrefKeys::aiAccessSave, JSONValue::boolean(level == AIAccessLevel::lookAndSave));
    };
    if (level == AIAccessLevel::off) {
        write(settings);
        return;
    }
    // A key exists before any app is let in: the level is written once the keyring has answered. A key
    // that cannot be made leaves the level to be written all the same.
    AIAccess::shared();
    QPointer<SettingsModel> held(&settings);
    SecretStore::aside<bool>([] { return AIAccess::mcpKey(true).has_value(); },
                             [held, write, choice](bool) {
                                 if (held && choice == choices) write(*held);
                             },
                             [held] {
                                 if (held) waitForKeyring(*held);
                             });
}

void waitForKeyring(SettingsModel& settings) {
    settings.toasts().show("Waiting for the keyring to answer\u2026", ToastTone::info, std::nullopt, 4.0);
}

void copyForApps(SettingsModel& settings, const std::string& text, const std::string& message, CopiedText kind) {
    // A non-boolean "aiAccess" already reads Off (aiAccessLevel), so a copy never writes it over: that
    // would let AI apps in without the person choosing Look.
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Cleared before the text is looked at, so a failed copy leaves nothing older behind to be
    // pasted by mistake.
    clipboard->clear(QClipboard::Clipboard);
    if (text.empty()) {
        settings.toasts().show("Couldn't copy", ToastTone::error, std::string("Got it"), 6.0);
        return;
    }
    auto* data = new QMimeData;
    const QString copied = QString::fromStdString(text);
    data->setText(copied);
    if (kind == CopiedText::secret) data->setData(kPasswordManagerHint, "secret");
    // The clipboard takes ownership of the mime data here, so it is not deleted in this function.
    clipboard->setMimeData(data, QClipboard::Clipboard);
    if (kind == CopiedText::secret)
        KitTimers::after(kSecretClipboardSeconds, [copied] {
            // The clipboard is read again when the timer fires. If a key was copied and other text
            // replaced it 20 seconds later, the comparison fails and that text stays.
            QClipboard* now = QGuiApplication::clipboard();
            if (now->text(QClipboard::Clipboard) == copied) now->clear(QClipboard::Clipboard);
        });
    // The message must come without a closing full stop, because the Off sentence is joined on
    // with one.
    std::string words = message;
    if (aiAccessLevel(settings.prefs()) == AIAccessLevel::off)
        words += ". AI apps are Off, so choose Look for it to work.";
    settings.toasts().show(words, ToastTone::success, std::nullopt, 2.0);
}

std::vector<MenuEntry> aiAccessMenu(SettingsModel& settings) {
    const AIAccessLevel current = aiAccessLevel(settings.prefs());
    QPointer<SettingsModel> held(&settings);
    std::vector<MenuEntry> entries;
    for (AIAccessLevel level : AIAccessLevels::all) {
        // The entry may be chosen after the model is gone, so it holds the model weakly.
        MenuItem item(qText(AIAccessLevels::label(level)), [held, level] {
            if (held) setAIAccessLevel(*held, level);
        });
        item.isOn = level == current;
        entries.emplace_back(std::move(item));
    }
    return entries;
}

AIAccessCard::AIAccessCard(SettingsModel& settings, QWidget* parent) : QWidget(parent), settings_(settings) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 16, 0, 0);
    auto* card = new SettingsCard;
    const AIAccessLevel level = aiAccessLevel(settings_.prefs());
    // The button gets a function instead of a finished list, so each call marks the level stored
    // at that moment.
    button_ = new SettingsMenuButton(&settings_, qText(AIAccessLevels::label(level)), nullptr, "What AI apps can do",
                                     SettingsButton::Kind::secondary, [this] { return aiAccessMenu(settings_); });
    SettingsRow::Options options;
    options.sub = qText(AIAccessLevels::explanation(level));
    options.anchor = "aiAccessLevel";
    options.first = true;
    row_ = new SettingsRow(&settings_, "What AI apps can do", options, button_);
    card->addRow(row_);
    stack->addWidget(card);
    // A level above Off is written only after the keyring answers, so the title and explanation
    // follow the model's signal and not the click.
    connect(&settings_, &SettingsModel::changed, this, &AIAccessCard::refresh);
}

void AIAccessCard::refresh() {
    const AIAccessLevel level = aiAccessLevel(settings_.prefs());
    button_->setTitle(qText(AIAccessLevels::label(level)));
    row_->setSub(qText(AIAccessLevels::explanation(level)));
}

} // namespace roza
