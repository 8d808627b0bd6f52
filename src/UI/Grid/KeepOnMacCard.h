#pragma once

// The card that offers to bring every file of a library kept in a cloud-synced folder down to this
// computer, floating over the bottom of the grid: the offer (at most once per library folder in a run
// of the program, and never again once the user has answered), the progress of the download and its
// result. This desktop's file systems hold no files only in the cloud, so the files it counts and
// brings down are those the pretend mode (ROZA_PRETEND_IN_CLOUD) holds back. The counting runs on a
// background thread; everything else on the main thread.

#include "cloud/KeepOnMac.h"
#include "kit/design/Spring.h"
#include "library/KnownLibrary.h"
#include "model/KeepOnMacState.h"
#include "platform/CloudPlace.h"

#include <QPointer>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace roza {

class DialogText;
class FillButton;

class KeepOnMacCard : public QWidget {
    Q_OBJECT
public:
    // The card's content width; it is padded 16 all round and has room for its shadow outside.
    static constexpr double contentWidth = 320;
    static constexpr double padding = 16;
    static constexpr double shadowRoom = 24;

    // The progress bar: a track with a fill of `share` of its width, never shorter than a dot.
    class Bar : public QWidget {
    public:
        explicit Bar(QWidget* parent = nullptr);
        void setShare(double share);
        double share() const { return share_; }
        // The progress words a screen reader reads as the bar's value.
        void setWords(const QString& words) { words_ = words; }
        // The fill's width for a bar's width and height.
        static double fillWidth(double share, double width, double height);

    protected:
        void paintEvent(QPaintEvent* event) override;

        void timerEvent(QTimerEvent* event) override;

    private:
        double share_ = 0;
        QString words_;
        MotionValue shown_;
        int timer_ = 0;
    };

    explicit KeepOnMacCard(KeepOnMacState* state, QWidget* parent = nullptr);

    KeepOnMacState* state() const { return state_; }

    // The card's words. Numbers are grouped for the locale (the user's when empty).
    static std::string askLine(KeepOnMac::Count count, std::string_view cloudWord, const std::string& locale = "");
    static std::string progressLine(int done, int total, const std::string& locale = "");
    static std::string finishedTitle(const std::string& name, int failed, const std::string& locale = "");
    static std::string keepDownloadedHint(const std::optional<CloudPlace>& cloud);
    // A size in decimal units the way file sizes are shown: "412 MB", "1.2 MB", "999 bytes".
    static std::string fileSizeText(std::int64_t bytes, const std::string& locale = "");

    // What the card shows now (for the window's checks).
    QString titleText() const;
    QString lineText() const; // empty while the bar stands in the line's place
    std::vector<FillButton*> buttons() const;
    Bar* bar() const { return bar_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    void layoutCard();

    QPointer<KeepOnMacState> state_;
    DialogText* title_;
    DialogText* line_;
    Bar* bar_;
    DialogText* progress_;
    std::vector<FillButton*> buttons_;
};

// The card's stills for the "keep-on-mac" snapshot: the offer, the progress, the result and the result
// with failures, one under another over the grid's card colour, for a library "Team" on Google Drive.
class KeepOnMacStills : public QWidget {
public:
    // The page; the caller owns it.
    static QWidget* make();
    // The phases it shows, top to bottom.
    static std::vector<KeepOnMacState::Phase> phases();

    explicit KeepOnMacStills(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    const std::vector<KeepOnMacCard*>& cards() const { return cards_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::vector<std::unique_ptr<KeepOnMacState>> states_;
    std::vector<KeepOnMacCard*> cards_;
};

} // namespace roza
