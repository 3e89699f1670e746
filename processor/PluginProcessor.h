#pragma once

#include "content/FactoryPresets.h"
#include "edition/Edition.h"
#include "engine/BuildEngine.h"
#include "engine/EngineSettings.h"
#include "engine/LaneTables.h"
#include "engine/Lanes.h"
#include "engine/Patterns.h"
#include "engine/SampleData.h"
#include "processor/BuildWindow.h"
#include "processor/ItemFiles.h"
#include "processor/LatencyDelay.h"
#include "processor/ParamRef.h"
#include "processor/ParameterLayout.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <limits>
#include <memory>
#include <vector>

/** One entry of the preset library. */
struct PresetEntry
{
    static constexpr int initKind = -2;
    static constexpr int userFileKind = -1;

    juce::String name;
    juce::String category;
    int kind = initKind; // -2 Init, -1 a user file, 0..137 a factory preset
    juce::File file;
};

/** One recorded MIDI event of a melody capture. */
struct CapturedNote
{
    double beat = 0.0;
    int32_t note = 0;
    bool on = false;
};

/** Raw values of the parameters that the block processing and the settings snapshot read,
    looked up once at construction so that nothing on the audio thread searches by ID.
    Binding asserts on an ID that the layout does not have, unless the edition lists it in
    edition::optionalParameterIds; such a pointer stays null and its readers fall back on the
    layout's default. */
struct RawParams
{
    using Raw = std::atomic<float>*;

    Raw pattern {}, length {}, offset {}, macroMode {}, dryWet {}, build {}, pitch {}, glide {},
        hp {}, lp {}, reverb {}, delay {}, volStart {}, gate {}, width {}, pan {}, dropGap {},
        gapTail {}, midiOnly {}, out {}, preview {}, tempo {}, ceiling {}, transition {},
        lfoDepth {}, lfoFrom {}, lfoTo {}, lfoSync {}, lfoShape {}, lfoTarget {}, glitch {},
        tapeStop {}, endFill {}, compOn {}, compThresh {}, compRatio {}, limOn {}, hitFrom {},
        hitTo {}, hitSync {}, seqOn {}, seqLen {}, revType {}, revSize {}, revTone {}, revPre {},
        echoType {}, echoTime {}, echoFb {}, echoTone {}, echoHp {}, echoLp {}, bandLow {},
        bandHigh {}, scOn {}, scMulti {}, scFollow {}, scLen {}, input {}, fxMode {}, startBar {},
        buildOn {}, trigMode {}, trigThresh {}, pitchAmt {}, widthType {}, swing {}, swingGrid {},
        seqMode {}, gateMix {}, gateA {}, gateD {}, gateS {}, gateR {};

    std::array<Raw, EngineSettings::numChopRows> chopRow {};
    std::array<Raw, EngineSettings::numBands> revBand {}, echoBand {}, widthBand {}, scDepth {};
    std::array<Raw, EngineSettings::numBomberTargets> bomberOn {}, bomberLo {}, bomberHi {};

    struct Slot
    {
        Raw level {}, start {}, length {}, pitch {}, rev {}, mode {}, att {}, rel {}, dec {}, loop {};
    };
    std::array<Slot, EngineSettings::numSlots> slots {};

    struct Mod
    {
        Raw on {}, shape {}, sync {}, rate {}, depth {}, target {};
    };
    std::array<Mod, EngineSettings::numMods> mods {};

    void bind (juce::AudioProcessorValueTreeState& tree);
};

class TavelikAudioProcessor final : public juce::AudioProcessor
    , public juce::VST3ClientExtensions
{
public:
    static constexpr int numLanes = LaneTables::numLanes;
    static constexpr int laneSize = LaneTables::laneSize;
    static constexpr int numShapes = LaneTables::numShapes;
    static constexpr int shapeSize = LaneTables::shapeSize;
    static constexpr int numSlots = EngineSettings::numSlots;
    static constexpr int numSeqSteps = EngineSettings::numSeqSteps;
    static constexpr int numLockGroups = 6;
    static constexpr int soundsLock = 2; // the presetLocks entry of "Sounds (one-shots)"
    static constexpr int captureCapacity = 1024;

    /** One point of a drawn line; the engine renders and fits lines, so it owns the record. */
    using CurvePoint = ::CurvePoint;

    TavelikAudioProcessor();
    ~TavelikAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    /** The host's bypass: the effect passes its input delayed by the latency it reports, so the
        track keeps its place on the timeline; the instrument gives silence. */
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlockBypassed;
    double getTailLengthSeconds() const override { return 4.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** VST3 hosts see the instrument's "Sidechain" as an auxiliary input, not a main one. */
    bool getPluginHasMainInput() const override { return edition::isEffect; }

    //==============================================================================
    /** Sets a parameter by ID to a plain value with host notification; unknown IDs do nothing. */
    void setParameterById (const juce::String& id, float plainValue);

    /** The current parameters as engine settings. Reads atomics only; safe on any thread. */
    EngineSettings snapshotParameters() const;

    /** The effect's settings outside its build window: a copy of live with the build's amounts
        switched off when fxMode (the "Build Runs" choice) is not 0, else live itself. */
    static EngineSettings neutralSettings (const EngineSettings& live, int fxMode);

    /** The LFO record of a lane (clamped to 0..14) from its parameters. */
    LaneLfo laneLfo (int lane) const;

    /** Copies the live lanes, flags and sidechain shapes. Safe on any thread. */
    void copyLaneTables (LaneTables& destination) const;

    LaneTables laneTablesSnapshot() const;

    // Sample slots (message thread only)
    bool loadSampleFile (int slot, const juce::File& file);
    void loadBuiltinSample (int slot, int kind);
    void stepSlotSample (int slot, int delta);
    void publishSampleData (int slot, std::shared_ptr<tvx::SampleData> sample, const juce::String& reference);
    void removeSlot (int slot);

    /** Empties a slot and counts out the empty layers above the highest one that still holds
        a sample; slot 0 always stays a layer. Nothing for a slot outside 0..4. */
    void emptySlot (int slot);

    /** Fills a slot from a stored reference (state, preset, recent list). A sound that cannot
        be loaded leaves the slot empty but keeps its reference and reports it; returns false then. */
    bool restoreSlotReference (int slot, const juce::String& reference);

    /** A copy of the slot's reference text ("" outside 0..4). Safe on any thread: a host may ask
        for the state from its own. The message thread, the only writer, may read
        slotReferences directly. */
    juce::String slotReference (int slot) const;

    /** The file name a slot's "file:" reference names while the slot holds no sample ("" for
        a loaded slot or any other reference), read from the text without touching the file.
        Message thread. */
    juce::String missingSlotFile (int slot) const;

    /** The status text of a sample file that is not there: "Sample not found: kick.wav". */
    static juce::String missingSampleText (const juce::String& fileName);

    /** The patterns of the file types a slot opens ("*.wav;*.aif;..."), for choosers and drops. */
    static juce::String sampleFileWildcard();

    /** A short text about the last slot load that failed ("" when the last one succeeded),
        for the editor to show. */
    juce::String slotStatusText;

    void buildPresetLibrary();

    // Pattern hand-over (message thread): swaps the objects into the processor and both
    // engines under the pattern lock and releases the replaced one after it.
    void publishChopPattern (std::shared_ptr<tvx::ChopPattern> pattern);
    void publishNotePattern (std::shared_ptr<tvx::NotePattern> pattern);
    void publishCustomPattern (std::shared_ptr<tvx::CustomPattern> pattern);

    /** Index in the parameter list of the parameter with this ID; -1 when there is none. */
    int parameterIndexForId (const juce::String& id) const;

    //==============================================================================
    // State, host state, presets and undo (message thread, but for the host's state calls)

    /** The whole state as an element: the full form, or the undo form without the performance
        parameters and the preset identity. */
    std::unique_ptr<juce::XmlElement> stateXml (bool forUndo) const;

    /** Makes the live state from a state element; every value read is limited to its range. */
    void restoreStateXml (const juce::XmlElement& state, bool keepThemeAndLocks);

    void startMidiLearn (const juce::String& id);
    juce::String learnTargetId() const;
    int controllerForParameter (const juce::String& id) const;
    void clearParameterControllers (const juce::String& id);

    /** Copies every locked section back from the state taken before a preset load. */
    void mergeLockedSections (const juce::XmlElement& saved);
    static juce::StringArray lockSectionNames();

    /** Adds the preset files directly in folder to library, in the given category. */
    static void listUserPresetFiles (std::vector<PresetEntry>& library, const juce::File& folder, const juce::String& category);
    juce::StringArray presetCategories() const;
    juce::String currentPresetName() const;
    juce::String currentPresetCategory() const;

    /** Loads a library entry. A user file that is missing or is not a preset changes nothing,
        stays not current and sets presetStatusText; returns false then. */
    bool loadPreset (int index);
    void stepPreset (int delta);
    void loadRandomPreset();

    /** Saves the current sound as a user preset. A name or category that cannot stay inside the
        "Presets" folder is refused (presetStatusText says why); returns true when written. */
    bool savePresetFile (const juce::String& name, const juce::String& category);
    void applyFactoryPreset (int index);

    /** A short text about the last preset load or save that failed, for the editor to show. */
    juce::String presetStatusText;

    juce::String stateText() const;
    void rememberCleanState();
    bool isStateModified() const;
    juce::String currentUndoEntry() const;
    void commitUndoStep();
    bool undo();
    bool redo();
    void applyUndoEntry (const juce::String& entry);

    //==============================================================================
    // User item files, MIDI files and the WAV bounce (message thread). Loaders refuse a file
    // that does not parse or has another root and change nothing then; every failure leaves a
    // short text in itemStatusText.
    bool savePattern (const juce::String& name);
    bool loadPattern (const juce::File& file);
    bool saveChops (const juce::String& name);
    bool loadChops (const juce::File& file);
    bool saveLine (int lane, const juce::String& name);
    bool loadLine (int lane, const juce::File& file);
    bool saveShaper (const juce::String& name);
    bool loadShaper (const juce::File& file);

    /** Writes the hits (true) or the sequence as a MIDI file in "MIDI"; an empty File when the
        file could not be written whole. */
    juce::File exportMidiFile (bool hits);
    bool importMidiHits (const juce::File& file);
    bool importMidiNotes (const juce::File& file);

    /** Renders the build with its tails into a WAV file in "Bounces"; an empty File when no
        slot sounds or the file could not be written whole. */
    juce::File bounceToWav();
    int addSampleLayer();

    juce::String itemStatusText;

    //==============================================================================
    // Lane LFO operations (message thread)
    /** Lane 0: the Dry/Wet Line; lanes 1..10 and 14: their switch; lane 13: the rate line is
        the chosen pattern; lanes 11 and 12 (and any other number) are always on. */
    bool isLaneOn (int lane) const;
    bool isMasterLineOn() const;

    /** Writes a lane's LFO parameters (clamped) with host notification. The glitch lane has
        no LFO parameters and any lane outside 0..14 is ignored. */
    void setLaneLfo (int lane, const LaneLfo& lfo);

    void copyLaneLfo (int lane);

    /** Gives the lane the copied LFO, switched on; nothing before a copy. */
    void pasteLaneLfo (int lane);
    bool hasLfoClipboard() const;

    //==============================================================================
    // Modulation and sidechain presets (message thread)
    /** Applies LFO preset index to a lane's LFO, or with lane -1 to the global LFO. */
    void applyLfoPreset (int lane, int index);

    /** Writes the lane as it sounds with its LFO into its table, then switches the LFO off. */
    void bakeLaneLfo (int lane);

    /** Renders sidechain preset index into the shapes and sets the sidechain parameters. */
    void applySidechainPreset (int index);

    //==============================================================================
    // Lane editing (message thread)

    /** The lane's line as points: the kept ones while they still match the table, else
        fitted to the table again and kept. */
    std::vector<CurvePoint> lanePoints (int lane);

    /** Renders the points into the lane and keeps them as its line; an empty list does nothing. */
    void setLanePoints (int lane, const std::vector<CurvePoint>& points);

    static std::vector<CurvePoint> fitPoints (const std::vector<float>& values) { return ::fitPoints (values); }

    /** Fills the lane with a curve shape, in the lane's own range unless fullRange is set.
        The caller sets laneShapeId; the build lane remembers its shape in buildShapeId. */
    void applyLaneShape (int lane, int shape, bool fullRange);

    void resetLane (int lane);

    /** Called before any edit of a lane's values: switches the lane on, bakes an implicit
        line into the table and marks the lane custom. */
    void beginLaneEdit (int lane);

    void setLaneOn (int lane, bool on);
    void smoothLane (int lane);
    void transformLane (int lane, int transform);
    void transformShaperBand (int band, int transform);

    /** Stores one sidechain step (clamped to 0..1) of band 0..2; the shape then no longer
        equals a classic preset. A stroke stores many, so it raises no change count. Steps or
        bands outside the table store nothing. */
    void setShaperStep (int band, int index, float value);

    /** Stores one value (clamped to 0..1). A drag writes many, so it neither begins an edit
        nor raises the change count; the editor begins the edit once when the drag starts. */
    void setLaneValue (int lane, int index, float value);

    /** Gives a lane's amount parameter its default when it sits at 0, so that a lane that is
        switched on is heard. */
    void wakeLaneParameter (int lane);

    /** The ID of the lane's amount parameter; empty for lanes without one. */
    static juce::String laneParameterId (int lane);

    //==============================================================================
    // Chop patterns (message thread)

    /** A new pattern of a chop style (the current one's style, or a random one, when style < 0)
        at the current length, with a random seed; the Chop amount is raised so that it plays. */
    void randomChops (int style);

    /** Publishes no chop pattern, so the engines play no chop steps. */
    void clearChopPattern();

    /** A new pattern at the current length from these steps repeated, keeping the current
        pattern's style and seed. */
    void setChopSteps (const std::vector<ChopStep>& steps);

    /** Paints an action into the steps stepA..stepB (either order) of the current pattern;
        action 0 clears the given row, or whole steps when row < 0. */
    void paintChopSteps (int stepA, int stepB, int action, int row);

    //==============================================================================
    // Custom hits, note patterns and the step sequence (message thread)

    /** The hits in force: the user's when they were made for the current rate pattern and bar
        count, else the generated ones; finished, without melody mapping or swing. */
    std::vector<HitEvent> currentHits() const;
    bool hasCustomHits() const;

    /** Makes the list the user's hits for the current rate pattern and bar count. */
    void setCustomHits (std::vector<HitEvent> hits);
    void clearCustomHits();
    void editHitsInRange (double fromBeat, double toBeat, double gridStep, bool add);

    /** One hit held over the whole build up to the drop gap. */
    void setOneLongHit();
    int hitIndexAt (double beat, double maxDistance) const;

    /** Which of numSteps sequencer steps carry hits before the drop gap. */
    std::vector<bool> hitStepBits (int numSteps) const;

    void selectMelodySteps (int number);
    void setSeqStep (int index, int semitones);
    void rotateSequence (int shift);

    /** Stores one step as read from a state, preset or file, held to -24..24; indexes outside
        0..15 store nothing. Marks nothing as edited. */
    void storeSequenceStep (int index, int semitones);

    void selectBuiltInNotes (int number);

    /** Installs an edited, imported or converted melody, limited to what can play. */
    void applyNotePattern (const tvx::NotePattern& pattern);
    void armMidiCapture (bool on);

    /** Turns a finished capture into the note pattern; true when it gave at least one note. */
    bool commitCapturedNotes();
    void hitsToNotes();
    void notesToHits();

    //==============================================================================
    // Factory presets (message thread)

    //==============================================================================
    // Parameters and bindings
    juce::AudioProcessorValueTreeState apvts;
    RawParams rawParams;
    std::array<ParamRef, numLanes> laneOnRefs;
    ParamRef masterOnRef;
    std::array<LaneLfoRefs, numLanes> laneLfoRefs;

    // Lanes, shapes and sequence: written value by value on the message thread, copied
    // by the audio thread each block without a lock. The plain values the state carries are
    // atomic too: a host may take the state from a thread of its own.
    std::array<std::array<std::atomic<float>, laneSize>, numLanes> laneValues;
    std::array<std::atomic<bool>, numLanes> laneCustom;
    std::array<std::vector<CurvePoint>, numLanes> laneCurvePoints;
    std::array<bool, numLanes> lanePointsValid {};
    std::array<int, numLanes> laneShapeId {};
    std::atomic<int> buildShapeId { 1 };
    int patternBeforeRateLane = 1;
    std::array<std::atomic<int>, numSeqSteps> sequenceSteps;
    std::atomic<int> seqPatternIndex { 0 };
    std::atomic<int> midiMelodyIndex { 0 };
    std::array<std::array<std::atomic<float>, shapeSize>, numShapes> sidechainShapes;
    std::atomic<int> currentSidechainPreset { 0 };
    LaneTables blockLaneTables;

    // The audio thread's copy of the lanes: flags every block, values once per laneCopySamples.
    static constexpr int laneCopySamples = 512;
    int samplesSinceLaneCopy = laneCopySamples;

    // Engines and the objects published to them under the pattern lock. The message thread
    // publishes and reads them as they are; any other thread copies them under the lock.
    BuildEngine engineA, engineB;
    BuildEngine* activeEngine = &engineA;
    BuildEngine* tailEngine = &engineB;
    juce::AudioBuffer<float> inputCapture, tailInput, tailOutput;
    LatencyDelay dryInput; // the effect's input, delayed by the reported latency
    juce::SpinLock patternLock;
    std::shared_ptr<tvx::CustomPattern> customPattern;
    std::shared_ptr<tvx::ChopPattern> chopPattern;
    std::shared_ptr<tvx::NotePattern> notePattern;
    std::array<std::shared_ptr<tvx::SampleData>, numSlots> slotSamples;
    std::array<juce::String, numSlots> slotReferences; // written under slotReferencesLock
    mutable juce::CriticalSection slotReferencesLock;
    std::atomic<int> layerCount { 1 };
    juce::AudioFormatManager formatManager;

    // The effect's build window and tail (audio thread; BuildWindow.cpp). tailAge counts the
    // samples since the last hand-over, for as long as the tail rings or the active engine
    // still fades in; noHandOver stands for none since preparing.
    static constexpr int noHandOver = std::numeric_limits<int>::max();
    int tailState = 0; // 0 no tail, 1 ringing, 2 fading out over 10 ms
    int tailAge = noHandOver;
    int tailSilence = 0;          // samples of tail pieces in a row below the silence level
    int tailFade = 0;             // samples since the tail began to fade out
    double lastWindowBeat = 0.0;  // build position at the end of the last piece in the window
    bool windowRendering = false; // the last piece ran the build in its window
    buildWindow::BlockPieces blockPieces;

    // Published for the editor
    std::atomic<double> currentBpm { parameterDefaults::tempo };
    std::atomic<double> buildPosition { 0.0 };
    std::atomic<double> hostBeat { 0.0 };
    std::atomic<float> buildValue { 0.0f };
    std::atomic<float> limiterReductionDb { 0.0f };
    std::atomic<float> compressorReductionDb { 0.0f };
    std::atomic<bool> buildRunning { false };

    // Block-to-block state of the audio thread
    bool wasPlaying = false;
    double expectedPpq = 0.0;
    double freeRunBeat = 0.0;
    double triggerBeat = 0.0;
    bool triggered = false;
    bool previewWasOn = false;
    int lastPatternIndex = -1;
    std::array<int, 256> triggerSamples {}; // trigger indices of this block; the hold-off keeps them few
    int triggerCount = 0;
    float triggerEnvelope = 0.0f;
    bool triggerArmed = true;
    int triggerHoldoff = 0;
    int heldNotes = 0;
    bool buildArmed = false;
    double buildArmedBeat = 0.0;
    bool lastBuildOn = false;

    // Releases of blocks that found the pattern lock busy, applied by the next block that
    // gets it, so that no note sticks; and a transport stop waiting for the lock.
    std::array<bool, 128> pendingNoteReleases {};
    bool pendingAllNotesOff = false;
    bool hasPendingReleases = false;
    bool stopVoicesPending = false;

    // MIDI capture and learn
    std::array<CapturedNote, captureCapacity> capturedNotes {};
    std::atomic<int> captureState { 0 };
    std::atomic<int> captureCount { 0 };
    std::atomic<int> captureBars { 1 }; // set when armed, read by the blocks that record
    double captureStartBeat = 0.0;
    std::array<std::atomic<int>, 128> learnMap;
    std::atomic<int> learnTarget { -1 };

    // Change counters polled by the editor
    std::atomic<int> samplesChangeCount { 0 };
    std::atomic<int> stateChangeCount { 0 };
    std::atomic<int> customChangeCount { 0 };
    std::atomic<int> chopChangeCount { 0 };
    std::atomic<int> lanesChangeCount { 0 };

    // Editor-side settings that outlive an editor window
    std::atomic<int> themeIndex { 0 }; // stored with the state
    int selectedLane = 0;
    int selectedSlot = 0;
    std::array<int, EngineSettings::numChopRows> chopPaintActions { 2, 5, 7, 8, 10 };

    // Presets, locks and undo. The library is swapped in whole under the pattern lock, so that
    // the state can name the current entry from any thread.
    std::vector<PresetEntry> presetLibrary;
    std::atomic<int> currentPresetIndex { 1 };
    std::array<std::atomic<bool>, numLockGroups> presetLocks {};
    std::vector<juce::String> undoStack, redoStack;
    juce::String undoCurrent;
    juce::String cleanState;

    // Lane LFO state
    // The copied lane LFO, shared by every instance in the process like a system clipboard.
    static inline LaneLfo lfoClipboard {};
    static inline bool lfoClipboardFilled = false;

    // Lane editing state

    // Chop pattern state

    // Custom hit, note pattern and sequence state

private:
    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();
    static BusesProperties createBuses();

    void bindParameters();
    void takeLanesFromFirstPreset();
    void copyLaneFlags (LaneTables& destination) const noexcept;

    /** The highest of slots 1..4 that holds a sample, 0 when none does. */
    int highestSlotWithSample() const noexcept;

    /** With onlyWhatRenders, the values of lanes that the engine does not read (see
        laneValuesAreRead) are left as they were. */
    void copyLaneValues (LaneTables& destination, bool onlyWhatRenders) const noexcept;

    struct BlockContext;
    void detectAudioTriggers (const juce::AudioBuffer<float>& buffer, int triggerMode);
    void beginBlock (BlockContext& block);
    void refreshBlockLaneTables (int numSamples) noexcept;
    void runLockedBlock (BlockContext& block, juce::MidiBuffer& midi);
    void keepBusyBlock (const BlockContext& block, const juce::MidiBuffer& midi) noexcept;
    void armBuildWindow (const BlockContext& block, int samplePosition) noexcept;
    void renderSegment (BlockContext& block, int end);
    void handleMidi (BlockContext& block, const juce::MidiBuffer& midi);
    bool captureMidiEvent (bool noteOn, int note, double beat);
    void finishMidiCapture (const BlockContext& block);
    int keepReleasesOfBusyBlock (const juce::MidiBuffer& midi) noexcept;

    // The effect's block (EffectBlock.cpp)
    void processEffectBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);
    void captureInput (const juce::AudioBuffer<float>& buffer);
    void passInputDry (juce::AudioBuffer<float>& buffer);

    // The effect's build window and tail (BuildWindow.cpp)
    void beginBuildWindow (BlockContext& block) const noexcept;
    void renderWindowPieces (BlockContext& block, int end);
    void handOverToSpare (double buildLength) noexcept;
    void fadeInAfterHandOver (BlockContext& block, int start, int count) noexcept;
    void renderSecondEngine (BlockContext& block, buildWindow::Piece& piece, double hostBeatOfPiece);
    void endTail() noexcept;

    juce::String laneLfoEntryText (int lane) const;
    void dropLanePoints (int lane);
    void storeLaneTable (int lane, const float* values);
    std::shared_ptr<tvx::CustomPattern> customPatternFromText (const juce::String& text) const;
    void restoreCustomHits (const juce::XmlElement& state);
    void restoreSequenceSteps (const juce::String& text);
    void restoreSidechainShapes (const juce::XmlElement& state);
    void restoreSlotFromState (int slot, const juce::String& reference, bool keepWhenUnknown);
    void scaleParameter (const juce::String& id, float factor);
    void copyBackParameters (const juce::XmlElement& saved, int group);
    std::unique_ptr<juce::XmlElement> embeddedPresetFor (int factoryIndex) const;
    void applyEmbeddedPreset (juce::XmlElement& state);
    void resetToInit();
    void keepLiveUndoEntry();
    std::unique_ptr<juce::XmlElement> readItemFile (const juce::File& file, const char* rootTag);
    bool saveItem (const itemKinds::Kind& kind, const juce::String& name, const juce::XmlElement& element);
    void applyReleasesOfBusyBlocks() noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TavelikAudioProcessor)
};
