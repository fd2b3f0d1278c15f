#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>

namespace mavik
{

/** What a file dialog asks for. */
struct FileDialogRequest
{
    juce::String title;
    juce::File start;
    juce::String patterns;
    int flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
};

/** The "open" of the kick's thumps and the sample player: a sound file or a folder of them. */
[[nodiscard]] FileDialogRequest soundFileDialog (const juce::File& start);

/** The folder if it still is one, else the user's home. */
[[nodiscard]] juce::File folderOrHome (const juce::String& folder);

/** Opens a dialog without blocking. `onResult` runs on the message thread with the
    file chosen (juce::File() when the user cancels), and only while `owner` exists:
    pages may go while a dialog is open. With a `gate`, one such dialog is open at a
    time in the process: a request while one is open is refused (false). */
bool launchFileDialog (const FileDialogRequest& request, juce::Component* owner, std::function<void (const juce::File&)> onResult,
                       std::atomic<bool>* gate = nullptr);

} // namespace mavik
