/*
 * Plays the host side of LV2 for the tests. The constructor prepares the features, opens the
 * library, instantiates the plug-in, connects its ports and activates it; if a step fails,
 * `instance` stays null and `failure` holds the reason, so a test checks ok() before it goes
 * further. Events then collect as atoms in `input` until run() hands them over, gathers the
 * parameter values sent back into `reported` and empties the queue. Host and plug-in share one URI
 * table, since map() serves both the host's own code and the map feature passed at instantiation.
 */
#include "Lv2TestHost.h"

#include <stdexcept>

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <dlfcn.h>

#include <cstring>

namespace mavik::test
{
namespace
{
constexpr int numOutputs = 32;
constexpr int eventInPort = 32, eventOutPort = 33, latencyPort = 34, freeWheelPort = 35, enabledPort = 36;
// 4194304 bytes for each direction: it limits both what can be queued for one block and what the
// plug-in can write back.
constexpr size_t eventCapacity = 1 << 22;

const LV2_Descriptor* asDescriptor (const void* d) { return static_cast<const LV2_Descriptor*> (d); }
} // namespace

// The members point at one another (`list` at the features, `opts` at `options`, the options at
// the block sizes), so this object must keep its address; it sits behind a unique_ptr and is
// filled in place.
struct Lv2TestHost::Features
{
    LV2_URID_Map mapFeature {};
    LV2_URID_Unmap unmapFeature {};
    // The smallest block announced is 1, which agrees with run() refusing fewer frames than that.
    int32_t maxBlock = 0, minBlock = 1;
    LV2_Options_Option options[3] {};
    LV2_Feature map { LV2_URID__map, nullptr }, unmap { LV2_URID__unmap, nullptr }, opts { LV2_OPTIONS__options, nullptr },
        bounded { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature* list[5] {};
    LV2_Atom_Forge forge {};
};

// LV2 wants the bundle path to end in a separator, hence the added slash: a plug-in may append a
// file name to it directly.
Lv2TestHost::Lv2TestHost (const juce::File& bundle, const std::string& uri, double rate, int maxBlock)
    : pluginUri (uri), bundlePath (bundle.getFullPathName().toStdString() + "/"), maxBlockSize (maxBlock),
      features (std::make_unique<Features>())
{
    auto& f = *features;
    f.mapFeature.handle = this;
    // The lambdas capture nothing, so they convert to the C function pointers LV2 expects; the
    // host itself travels in the handle.
    f.mapFeature.map = [] (LV2_URID_Map_Handle h, const char* u) -> LV2_URID { return static_cast<Lv2TestHost*> (h)->map (u); };
    f.unmapFeature.handle = this;
    f.unmapFeature.unmap = [] (LV2_URID_Unmap_Handle h, LV2_URID id) -> const char* {
        auto* self = static_cast<Lv2TestHost*> (h);
        // Ids index `uris` directly; one that was not handed out gives null, while unmap() gives
        // an empty string for it.
        return id < self->uris.size() ? self->uris[id].c_str() : nullptr;
    };
    f.maxBlock = maxBlock;
    // An option stores a pointer to its value, so it refers to the copy in Features and not to the
    // constructor's parameter, which is gone after this call.
    f.options[0] = { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), map (LV2_ATOM__Int), &f.maxBlock };
    f.options[1] = { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), map (LV2_ATOM__Int), &f.minBlock };
    // The zeroed entry ends the options array, as the null pointer ends `list`; readers have no
    // count to go by.
    f.options[2] = { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr };
    f.map.data = &f.mapFeature;
    f.unmap.data = &f.unmapFeature;
    f.opts.data = f.options;
    f.list[0] = &f.map;
    f.list[1] = &f.unmap;
    f.list[2] = &f.opts;
    f.list[3] = &f.bounded;
    f.list[4] = nullptr;
    // The forge looks up its atom types through the map feature here, so the handle and function
    // must already be set.
    lv2_atom_forge_init (&f.forge, &f.mapFeature);

    const auto so = bundle.getChildFile ("libVemoMavik2.so");
    // RTLD_NOW makes a missing symbol fail here with a message, not later in the middle of a test.
    library = dlopen (so.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
    {
        failure = "cannot open " + so.getFullPathName() + ": " + juce::String (dlerror());
        return;
    }
    auto entry = reinterpret_cast<LV2_Descriptor_Function> (dlsym (library, "lv2_descriptor"));
    // The entry function is asked for index 0, 1, 2 and so on until the URI matches or it returns
    // null. If the library has no such entry, the loop is skipped and the next check reports the
    // failure.
    for (uint32_t i = 0; entry != nullptr && descriptor == nullptr; ++i)
    {
        const auto* d = entry (i);
        if (d == nullptr)
            break;
        if (pluginUri == d->URI)
            descriptor = d;
    }
    if (descriptor == nullptr)
    {
        failure = "no plug-in " + juce::String (pluginUri) + " in the library";
        return;
    }
    instance = asDescriptor (descriptor)->instantiate (asDescriptor (descriptor), rate, bundlePath.c_str(), f.list);
    if (instance == nullptr)
    {
        failure = "the plug-in refused to instantiate";
        return;
    }

    // The buffers get their final size before their addresses are taken; resizing them later would
    // leave the plug-in and `connected` with stale pointers.
    outputs.assign (numOutputs, std::vector<float> ((size_t) maxBlock));
    input.resize (eventCapacity);
    outputEvents.resize (eventCapacity);
    const auto* d = asDescriptor (descriptor);
    for (int ch = 0; ch < numOutputs; ++ch)
    {
        connected.push_back (outputs[(size_t) ch].data());
        d->connect_port (instance, (uint32_t) ch, outputs[(size_t) ch].data());
    }
    d->connect_port (instance, eventInPort, input.data());
    d->connect_port (instance, eventOutPort, outputEvents.data());
    d->connect_port (instance, latencyPort, &latency);
    d->connect_port (instance, freeWheelPort, &freeWheeling);
    d->connect_port (instance, enabledPort, &enabled);
    // An empty input sequence.
    auto* seq = reinterpret_cast<LV2_Atom_Sequence*> (input.data());
    seq->atom.type = map (LV2_ATOM__Sequence);
    // An atom's size leaves out its own 8-byte header, so an empty sequence has size 8, its body
    // alone.
    seq->atom.size = sizeof (LV2_Atom_Sequence_Body);
    seq->body.unit = 0;
    seq->body.pad = 0;
    if (d->activate != nullptr)
        d->activate (instance);
}

Lv2TestHost::~Lv2TestHost()
{
    // After a failed construction there is no instance to take down. Otherwise deactivation, which
    // a plug-in may leave out, has to come before cleanup.
    if (instance != nullptr)
    {
        const auto* d = asDescriptor (descriptor);
        if (d->deactivate != nullptr)
            d->deactivate (instance);
        d->cleanup (instance);
    }
    // The library stays loaded: JUCE keeps process-wide objects (its message
    // thread, singletons) that must outlive any instance.
}

// An id is the URI's position in `uris`. That list starts with one empty entry, so the first URI
// mapped gets 1 and 0 stays free as LV2's "no URID". Entries are not removed, so an id keeps its
// meaning for the host's lifetime.
uint32_t Lv2TestHost::map (const std::string& uri)
{
    if (const auto it = urids.find (uri); it != urids.end())
        return it->second;
    const auto id = (uint32_t) uris.size();
    uris.push_back (uri);
    urids.emplace (uri, id);
    return id;
}

std::string Lv2TestHost::unmap (uint32_t urid) const { return urid < uris.size() ? uris[urid] : std::string(); }

void Lv2TestHost::appendEvent (int frame, uint32_t type, const void* body, uint32_t size)
{
    auto* seq = reinterpret_cast<LV2_Atom_Sequence*> (input.data());
    const size_t at = sizeof (LV2_Atom) + seq->atom.size;
    // Events start on 8-byte boundaries. For a 3-byte MIDI message in an empty queue, `at` is 8 +
    // 8 = 16 and the event takes 16 + 8 = 24 bytes; the sequence size grows from 8 to 32, which
    // puts the next event at 40.
    const size_t eventSize = sizeof (LV2_Atom_Event) + lv2_atom_pad_size (size);
    if (at + eventSize > input.size())
        return; // as a host's buffer would: the rest does not fit
    auto* event = reinterpret_cast<LV2_Atom_Event*> (input.data() + at);
    event->time.frames = frame;
    event->body.type = type;
    // The event records its true size without padding; just the sequence's size counts the
    // padding, and readers round up again to find the next event.
    event->body.size = size;
    std::memcpy (event + 1, body, size);
    seq->atom.size += (uint32_t) eventSize;
}

void Lv2TestHost::midi (int frame, std::initializer_list<uint8_t> bytes) { midi (frame, bytes.begin(), (int) bytes.size()); }

void Lv2TestHost::midi (int frame, const uint8_t* bytes, int size)
{
    appendEvent (frame, map (LV2_MIDI__MidiEvent), bytes, (uint32_t) size);
}

void Lv2TestHost::setParameter (int frame, int index, float value)
{
    auto& forge = features->forge;
    // The message needs 64 bytes: 16 for the object's header and body, and 24 for each of the two
    // properties.
    uint8_t scratch[256];
    lv2_atom_forge_set_buffer (&forge, scratch, sizeof scratch);
    LV2_Atom_Forge_Frame object;
    lv2_atom_forge_object (&forge, &object, 0, map (LV2_PATCH__Set));
    lv2_atom_forge_key (&forge, map (LV2_PATCH__property));
    lv2_atom_forge_urid (&forge, map (pluginUri + ":param_" + std::to_string (index)));
    lv2_atom_forge_key (&forge, map (LV2_PATCH__value));
    lv2_atom_forge_float (&forge, value);
    lv2_atom_forge_pop (&forge, &object);
    const auto* atom = reinterpret_cast<const LV2_Atom*> (scratch);
    // The forged atom's header is split into type and size because appendEvent writes a header of
    // its own; `atom + 1` is where the object's body begins.
    appendEvent (frame, atom->type, atom + 1, atom->size);
}

void Lv2TestHost::getAllParameters (int frame)
{
    auto& forge = features->forge;
    uint8_t scratch[64];
    lv2_atom_forge_set_buffer (&forge, scratch, sizeof scratch);
    LV2_Atom_Forge_Frame object;
    lv2_atom_forge_object (&forge, &object, 0, map (LV2_PATCH__Get));
    lv2_atom_forge_pop (&forge, &object);
    const auto* atom = reinterpret_cast<const LV2_Atom*> (scratch);
    appendEvent (frame, atom->type, atom + 1, atom->size);
}

int Lv2TestHost::parameterIndexOf (uint32_t urid) const
{
    const auto uri = unmap (urid);
    const auto prefix = pluginUri + ":param_";
    // Searching backwards from position 0 can match at the start alone, so this is a "starts with"
    // test. With the prefix removed, ":param_12" gives 12; a foreign or unknown URID gives -1.
    if (uri.rfind (prefix, 0) != 0)
        return -1;
    return juce::String (uri.substr (prefix.size())).getIntValue();
}

void Lv2TestHost::connectOutput (int channel, float* buffer)
{
    // at() throws for a channel outside 0-31, before the plug-in is told anything.
    connected.at ((size_t) channel) = buffer;
    asDescriptor (descriptor)->connect_port (instance, (uint32_t) channel, buffer);
}

void Lv2TestHost::run (int frames)
{
    // The output buffers hold one block of the size the plug-in was told.
    if (frames < 1 || frames > maxBlockSize)
        throw std::invalid_argument ("a block larger than the host's buffers");
    auto* out = reinterpret_cast<LV2_Atom_Sequence*> (outputEvents.data());
    // An LV2 output port must state its room before the run: a Chunk whose size is the buffer less
    // the 8-byte header. The plug-in replaces this with its own sequence, so a type that is still
    // Chunk afterwards means there is nothing to read.
    out->atom.type = map (LV2_ATOM__Chunk);
    out->atom.size = (uint32_t) (outputEvents.size() - sizeof (LV2_Atom));
    asDescriptor (descriptor)->run (instance, (uint32_t) frames);

    // What the plug-in told the host: each patch:Set of a parameter.
    const auto setType = map (LV2_PATCH__Set), propertyKey = map (LV2_PATCH__property), valueKey = map (LV2_PATCH__value),
               floatType = map (LV2_ATOM__Float), objectType = map (LV2_ATOM__Object);
    if (out->atom.type == map (LV2_ATOM__Sequence))
    {
        LV2_ATOM_SEQUENCE_FOREACH (out, event)
        {
            if (event->body.type != objectType)
                continue;
            const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
            if (object->body.otype != setType)
                continue;
            const LV2_Atom *property = nullptr, *value = nullptr;
            // The list of keys ends with 0. A key the object lacks leaves its pointer null, which
            // the next check relies on.
            lv2_atom_object_get (object, propertyKey, &property, valueKey, &value, 0);
            if (property == nullptr || value == nullptr || value->type != floatType)
                continue;
            const int index = parameterIndexOf (reinterpret_cast<const LV2_Atom_URID*> (property)->body);
            if (index >= 0)
                reported[index] = reinterpret_cast<const LV2_Atom_Float*> (value)->body;
        }
    }

    // Setting the size back to the bare body empties the queue, so these events are not played
    // again in the next block. The old bytes remain, but lie beyond the sequence's end.
    auto* in = reinterpret_cast<LV2_Atom_Sequence*> (input.data());
    in->atom.size = sizeof (LV2_Atom_Sequence_Body);
}

std::map<int, float> Lv2TestHost::takeReportedValues()
{
    auto r = std::move (reported);
    // A moved-from map is valid but its content is unspecified; clearing it makes the next
    // collection start empty.
    reported.clear();
    return r;
}

namespace
{
// Passed as the handle to the state callbacks, which cannot capture anything: `host` translates
// between URIDs and URIs, `values` holds the texts by URI.
struct StateRecord
{
    Lv2TestHost* host;
    std::map<std::string, std::string> values;
};
} // namespace

std::map<std::string, std::string> Lv2TestHost::saveState()
{
    const auto* d = asDescriptor (descriptor);
    const auto* iface =
        d->extension_data != nullptr ? static_cast<const LV2_State_Interface*> (d->extension_data (LV2_STATE__interface)) : nullptr;
    StateRecord record { this, {} };
    if (iface == nullptr)
        return {};
    iface->save (
        instance,
        [] (LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t, uint32_t) -> LV2_State_Status {
            auto* r = static_cast<StateRecord*> (handle);
            // The bytes are copied with their explicit length, so zeros inside or at the end of a
            // value survive, and nothing depends on the plug-in's memory after the callback.
            r->values[r->host->unmap (key)] = std::string (static_cast<const char*> (value), size);
            return LV2_STATE_SUCCESS;
        },
        &record, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features->list);
    return record.values;
}

int Lv2TestHost::restoreState (const std::map<std::string, std::string>& state)
{
    const auto* d = asDescriptor (descriptor);
    const auto* iface =
        d->extension_data != nullptr ? static_cast<const LV2_State_Interface*> (d->extension_data (LV2_STATE__interface)) : nullptr;
    // LV2's status codes are not negative, so -1 can be told apart from an answer of the plug-in.
    if (iface == nullptr)
        return -1;
    StateRecord record { this, state };
    return (int) iface->restore (
        instance,
        [] (LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags) -> const void* {
            auto* r = static_cast<StateRecord*> (handle);
            const auto it = r->values.find (r->host->unmap (key));
            if (it == r->values.end())
                return nullptr;
            *size = it->second.size();
            *type = r->host->map (LV2_ATOM__String);
            *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
            // The pointer leads into `record`, which stays unchanged until restore() returns, so
            // the plug-in can read the value during the whole call.
            return it->second.data();
        },
        &record, 0, features->list);
}

} // namespace mavik::test
