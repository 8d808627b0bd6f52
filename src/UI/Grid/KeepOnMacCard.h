#pragma once

// The card that offers to bring every file of a library kept in a cloud-synced folder down to this
// computer, floating over the bottom of the grid: the offer (at most once per library folder in a run
// of the program, and never again once the user has answered), the progress of the download and its
// result. This desktop's file systems hold no files only in the cloud, so the files it counts and
// brings down are those the pretend mode (ROZA_PRETEND_IN_CLOUD) holds back. The counting runs on a
// background thread; everything else on the main thread.

#include "cloud/CloudPlace.h"
#include "design/Spring.h"
#include "cloud/KeepOnMac.h"
#include "library/KnownLibrary.h"

#include <QPointer>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace roza {

class AppModel;
class DialogText;
class FillButton;
class Prefs;

class KeepOnMacState : public QObject {
    Q_OBJECT
public:
    struct Phase {
        enum class Case { hidden, ask, downloading, finished };
        Case is = Case::hidden;
        KeepOnMac::Count count; // ask
        int done = 0;           // downloading
        int total = 0;          // downloading
        int failed = 0;         // finished
        bool operator==(const Phase&) const = default;

        static Phase hidden() { return {}; }
        static Phase ask(KeepOnMac::Count count) { return {Case::ask, count, 0, 0, 0}; }
        static Phase downloading(int done, int total) { return {Case::downloading, {}, done, total, 0}; }
        static Phase finished(int failed) { return {Case::finished, {}, 0, 0, failed}; }
    };

    static constexpr std::string_view askedKey = "native.keepOnMacAsked";

    // The one state the window's card shows, made on first use.
    static KeepOnMacState& shared();

    const Phase& phase() const { return phase_; }
    void setPhase(Phase phase);

    std::string name;
    std::optional<std::filesystem::path> root;
    std::optional<CloudPlace> cloud;
    std::shared_ptr<KeepOnMac::Download> download;
    QPointer<AppModel> model;
    std::set<std::string> considered; // folders examined in this run

    // Asks the file manager to show the folder selected ("Show in Finder").
    static std::function<void(const std::filesystem::path&)> revealFolder;

    // The model has published a reading of `library`.
    void consider(const KnownLibrary& library, AppModel* model);
    void keep();
    void stop();
    void rememberAsked();
    static std::set<std::string> askedPaths(const Prefs& prefs);

    // The steps in between: the count (any thread), the offer, progress and the end of a download.
    static KeepOnMac::Count countFiles(const std::filesystem::path& folder);
    void offer(const std::filesystem::path& folder, KeepOnMac::Count count);
    void progressed(int done, int total, const std::shared_ptr<KeepOnMac::Download>& handle);
    void downloadEnded(int failed, bool stopped, const std::shared_ptr<KeepOnMac::Download>& handle,
                       const std::filesystem::path& folder);

signals:
    void phaseChanged();

private:
    Phase phase_;
};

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
        // The fill's width for a bar's width and height.
        static double fillWidth(double share, double width, double height);

    protected:
        void paintEvent(QPaintEvent* event) override;

        void timerEvent(QTimerEvent* event) override;

    private:
        double share_ = 0;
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

} // namespace roza
