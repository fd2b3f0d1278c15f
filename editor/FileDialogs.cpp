/*
 * Describes file dialogs and opens them without blocking. A request bundles title, start folder,
 * patterns and flags; launchFileDialog shows it and reports through a callback, holding the
 * optional gate from launch until the chooser reports back.
 */
#include "editor/FileDialogs.h"

namespace mavik
{

juce::File folderOrHome (const juce::String& folder)
{
    // juce::File expects an absolute path, so a relative one is turned away before the File is
    // built.
    if (folder.isNotEmpty() && juce::File::isAbsolutePath (folder) && juce::File (folder).isDirectory())
        return juce::File (folder);
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

FileDialogRequest soundFileDialog (const juce::File& start)
{
    return { "Please select file (.wav/mp3) or folder you want to open", start, "*.wav;*.mp3;*.ogg",
             juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                 | juce::FileBrowserComponent::canSelectDirectories };
}

bool launchFileDialog (const FileDialogRequest& request, juce::Component* owner, std::function<void (const juce::File&)> onResult,
                       std::atomic<bool>* gate)
{
    if (gate != nullptr && gate->exchange (true))
        return false;
    // The chooser keeps itself alive through its own callback.
    auto chooser = std::make_shared<juce::FileChooser> (request.title, request.start, request.patterns);
    juce::Component::SafePointer<juce::Component> safe (owner);
    chooser->launchAsync (request.flags, [safe, chooser, gate, onResult = std::move (onResult)] (const juce::FileChooser& fc) {
        if (safe != nullptr)
            onResult (fc.getResult());
        // Reopened even when the owner is gone, or later requests would stay refused. The gate
        // must outlive the dialog.
        if (gate != nullptr)
            *gate = false;
    });
    return true;
}

} // namespace mavik
