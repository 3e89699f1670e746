/*
 * Puts processor states through writing, restoring and writing again, and checks that nothing is
 * lost, moved or taken from damaged input. The StateXml tests work on the XML element through
 * stateXml and restoreStateXml; the HostState tests use the binary block a host stores, which also
 * carries the map from controllers to parameters. Expected values come from a freshly made
 * processor, from literals or from the text written first. Older and damaged texts sit in one
 * table, where each row has its own check and gets its own processor.
 */
#include "processor/ChoiceLists.h"
#include "processor/StateXml.h"
#include "support/TestSupport.h"

#include <cmath>

using testing_support::makeProcessor;

namespace
{
    // Gives the value in the parameter's own range, such as 14 for offset, not the 0..1 value a
    // host sees. An unknown id gives a null pointer here, so the id must exist.
    float param (TavelikAudioProcessor& p, const juce::String& id)
    {
        return p.apvts.getRawParameterValue (id)->load();
    }

    // Takes the full form, with preset identity, theme and locks, on one line and without a
    // header, so two states can be compared as plain strings.
    juce::String fullText (const TavelikAudioProcessor& p)
    {
        return p.stateXml (false)->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    }

    /** A processor with something non-default in every part of the state. */
    std::unique_ptr<TavelikAudioProcessor> makeEditedProcessor()
    {
        auto p = makeProcessor();
        // Every restore bakes the hit-rate lane's implied line; an edited state has it drawn.
        p->beginLaneEdit (lanes::hitRate);
        p->setParameterById ("reverb", 0.4f);
        p->setParameterById ("pattern", 5.0f);
        p->setParameterById ("lfo_hp_on", 1.0f);

        // A ramp from 0 to 1 gives neighbouring points different values, so a lane restored
        // shifted or reversed would not pass for the right one, as a flat lane would.
        for (int i = 0; i < TavelikAudioProcessor::laneSize; ++i)
            p->laneValues[lanes::hp][(size_t) i].store ((float) i / 1023.0f);

        p->laneCustom[lanes::hp].store (true);
        // Both steps lie inside the -24..24 limit that a restore applies; a larger value would
        // come back changed and break the round trip.
        p->sequenceSteps[3].store (7);
        p->sequenceSteps[9].store (-12);
        p->sidechainShapes[1][10].store (0.25f);
        p->currentSidechainPreset = -1;
        p->themeIndex = 2;
        p->presetLocks[4] = true;
        return p;
    }

    /** Restores a stored text into a fresh processor. */
    std::unique_ptr<TavelikAudioProcessor> restored (const juce::String& xml, bool keepThemeAndLocks = false)
    {
        auto p = makeProcessor();
        auto element = juce::parseXML (xml);
        // ASSERT_NE returns without a value and so cannot be used in a function that returns a
        // pointer. A text that does not parse fails the test here, and the caller still gets an
        // untouched processor to run its checks on.
        EXPECT_NE (element, nullptr) << xml;

        if (element != nullptr)
            p->restoreStateXml (*element, keepThemeAndLocks);

        return p;
    }

    // Writes one value count times: listOf (4, 0.25f) gives "0.250,0.250,0.250,0.250".
    juce::String listOf (int count, float value)
    {
        return formatFloatList ([value] (int) { return value; }, count);
    }

    juce::MemoryBlock hostState (TavelikAudioProcessor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return block;
    }
}

TEST (StateXml, valueListsAndLenientReaders)
{
    // Three decimals, commas between the values and none after the last.
    EXPECT_EQ (formatFloatList ([] (int i) { return i == 0 ? 0.5f : (i == 1 ? 1.0f : -0.25f); }, 3), "0.500,1.000,-0.250");
    EXPECT_TRUE (parseFloatList ("").empty());

    // A comma at the end opens one more, empty piece, which reads as 0, so the length of a list is
    // its number of commas plus one.
    const auto trailing = parseFloatList ("1,2.5,");
    ASSERT_EQ (trailing.size(), 3u);
    EXPECT_FLOAT_EQ (trailing[1], 2.5f);
    EXPECT_FLOAT_EQ (trailing[2], 0.0f);

    // A piece counts for as much of a number as it starts with; without one it is 0. nan and inf
    // also become 0, so no such value gets from a stored text into a lane.
    EXPECT_FLOAT_EQ (parseFloatList ("0.75abc,x,nan,inf")[0], 0.75f);
    EXPECT_FLOAT_EQ (parseFloatList ("0.75abc,x,nan,inf")[1], 0.0f);
    EXPECT_FLOAT_EQ (parseFloatList ("0.75abc,x,nan,inf")[2], 0.0f);
    EXPECT_FLOAT_EQ (parseFloatList ("0.75abc,x,nan,inf")[3], 0.0f);

    // Reading stops at the first character that is no digit, so -7.9 is cut to -7, not rounded to
    // -8. A number too large for an int stays at the largest int and does not wrap.
    EXPECT_EQ (leadingInt (" 12abc"), 12);
    EXPECT_EQ (leadingInt ("-7.9"), -7);
    EXPECT_EQ (leadingInt ("x"), 0);
    EXPECT_EQ (leadingInt ("99999999999999999999"), std::numeric_limits<int>::max());
    EXPECT_TRUE (textFlag (" yes"));
    EXPECT_TRUE (textFlag ("T"));
    EXPECT_FALSE (textFlag ("0"));
    EXPECT_FALSE (textFlag (""));

    juce::XmlElement state ("Tavelik");
    // An element without a value reads as 0, while an id with no element gives nothing at all;
    // callers can tell the two apart. Of two elements with the same id, the first counts: b is
    // 2.5, not 9.
    state.createNewChildElement ("PARAM")->setAttribute ("id", "a");
    auto* first = state.createNewChildElement ("PARAM");
    first->setAttribute ("id", "b");
    first->setAttribute ("value", "2.5");
    auto* second = state.createNewChildElement ("PARAM");
    second->setAttribute ("id", "b");
    second->setAttribute ("value", "9");

    EXPECT_EQ (readParamElement (state, "a"), std::optional<float> (0.0f));
    EXPECT_EQ (readParamElement (state, "b"), std::optional<float> (2.5f));
    EXPECT_FALSE (readParamElement (state, "c").has_value());
}

TEST (StateXml, writeRestoreWriteGivesTheSameText)
{
    auto edited = makeEditedProcessor();
    const auto text = fullText (*edited);

    auto copy = restored (text);
    // Equal texts alone would also pass if the writer left a field out both times. The direct
    // checks on theme, lock, step and reverb below rule that out for those four.
    EXPECT_EQ (testing_support::firstStateDifference (fullText (*copy), text), "");
    EXPECT_EQ (copy->themeIndex, 2);
    EXPECT_TRUE (copy->presetLocks[4]);
    EXPECT_EQ (copy->sequenceSteps[9].load(), -12);
    EXPECT_FLOAT_EQ (param (*copy, "reverb"), 0.4f);

    auto element = juce::parseXML (text);
    // The lines below go through the pointer, so a failed parse has to end the test here.
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (element->getTagName(), "Tavelik");
    EXPECT_EQ (element->getIntAttribute ("offsetModel"), 2);
    EXPECT_EQ (element->getIntAttribute ("laneModel"), 6);
    EXPECT_EQ (element->getStringAttribute ("custom_build"), "1");
    EXPECT_TRUE (element->getStringAttribute ("laneLfos").contains ("hp:1:"));
}

TEST (StateXml, undoFormLeavesOutPerformanceAndIdentity)
{
    auto p = makeProcessor();
    // The undo form carries sound settings but not what belongs to the running session: the four
    // parameters and five attributes listed below must be absent from it.
    const auto undo = p->stateXml (true);

    for (const auto* id : { "build", "preview", "midiOnly", "tempo" })
        EXPECT_FALSE (readParamElement (*undo, id).has_value()) << id;

    for (const auto* attribute : { "preset", "presetName", "presetCategory", "theme", "locks" })
        EXPECT_FALSE (undo->hasAttribute (attribute)) << attribute;

    // Restoring it keeps those four parameters where they stand.
    auto q = makeProcessor();
    // These values differ from a fresh processor's, so a restore that overwrote them would show.
    q->setParameterById ("tempo", 140.0f);
    q->themeIndex = 3;
    q->presetLocks[1] = true;
    q->restoreStateXml (*undo, true);
    EXPECT_FLOAT_EQ (param (*q, "tempo"), 140.0f);
    EXPECT_EQ (q->themeIndex, 3);
    EXPECT_TRUE (q->presetLocks[1]);

    // The same element with the flag off: a missing theme or locks attribute now means the
    // default, not "leave as it is", so the theme goes back to 0 and the lock opens.
    q->restoreStateXml (*undo, false);
    EXPECT_EQ (q->themeIndex, 0);
    EXPECT_FALSE (q->presetLocks[1]);
}

// Stored texts of older and damaged states, each with what it must restore to.
TEST (StateXml, storedTextsAndTheirMigrations)
{
    const auto lane512 = formatFloatList ([] (int i) { return (float) i / 511.0f; }, 512);
    // Alternates 0 and 1, so keeping the even positions gives nothing but 0, while averaging each
    // pair would give 0.5.
    const auto lane2048 = formatFloatList ([] (int i) { return (float) (i % 2); }, 2048);

    // One stored text and what a fresh processor must hold after restoring it; the name appears in
    // the failure message.
    struct Case
    {
        const char* name;
        juce::String xml;
        std::function<void (TavelikAudioProcessor&)> check;
    };

    // Each text states the current laneModel 6 and offsetModel 2 unless its row is about one of
    // those migrations. Leaving either out of a new row would let a migration change the values
    // under test.
    const std::vector<Case> cases {
        { "512 values stretch to 1024", "<Tavelik laneModel=\"6\" offsetModel=\"2\" lane_reverb=\"" + lane512 + "\"/>",
          [] (TavelikAudioProcessor& p) {
              // Point i takes stored value i / 2: points 0 and 1 both get the first value, point 2
              // gets the second, 1/511. Nothing is interpolated, or point 1 would lie between
              // them. The tolerance covers the three decimals of the text.
              EXPECT_FLOAT_EQ (p.laneValues[lanes::reverb][0].load(), 0.0f);
              EXPECT_FLOAT_EQ (p.laneValues[lanes::reverb][1].load(), 0.0f);
              EXPECT_NEAR (p.laneValues[lanes::reverb][2].load(), 1.0f / 511.0f, 1.0e-3f);
          } },
        { "2048 values keep every second", "<Tavelik laneModel=\"6\" offsetModel=\"2\" lane_reverb=\"" + lane2048 + "\"/>",
          [] (TavelikAudioProcessor& p) {
              // Point i takes stored value 2 * i, an even position, and those all hold 0.
              for (int i = 0; i < 8; ++i)
                  EXPECT_FLOAT_EQ (p.laneValues[lanes::reverb][(size_t) i].load(), 0.0f);
          } },
        { "a single value resets all but the build and lanes 11 to 13",
          "<Tavelik laneModel=\"6\" offsetModel=\"2\" lane_pitch=\"0.1\" lane_hp=\"0.1\" lane_glitch=\"0.1\"/>",
          [] (TavelikAudioProcessor& p) {
              // One number is no line, so 0.1 is not spread over the lane. Each lane goes to its
              // own resting value instead: 0.5 for pitch and pan, 1 for hp.
              EXPECT_FLOAT_EQ (p.laneValues[lanes::pitch][100].load(), 0.5f);
              EXPECT_FLOAT_EQ (p.laneValues[lanes::hp][100].load(), 1.0f);
              EXPECT_FLOAT_EQ (p.laneValues[lanes::pan][100].load(), 0.5f);
          } },
        { "the oldest build line", "<Tavelik laneModel=\"6\" offsetModel=\"2\" curve=\"" + listOf (4, 0.25f) + "\"/>",
          [] (TavelikAudioProcessor& p) { EXPECT_FLOAT_EQ (p.laneValues[lanes::build][500].load(), 0.25f); } },
        { "values beyond 0..1 are limited", "<Tavelik laneModel=\"6\" offsetModel=\"2\" lane_delay=\"3,-2,inf\"/>",
          [] (TavelikAudioProcessor& p) {
              // Three values cover 1024 points, so point 400 falls in the second third and point
              // 1000 in the last. 3 is limited to 1 and -2 to 0, but inf ends at 0, not 1, because
              // the list reader has already turned it into 0.
              EXPECT_FLOAT_EQ (p.laneValues[lanes::delay][0].load(), 1.0f);
              EXPECT_FLOAT_EQ (p.laneValues[lanes::delay][400].load(), 0.0f);
              EXPECT_FLOAT_EQ (p.laneValues[lanes::delay][1000].load(), 0.0f);
          } },
        { "offset without a model: 0 becomes on grid", "<Tavelik laneModel=\"6\"><PARAM id=\"offset\" value=\"0\"/></Tavelik>",
          [] (TavelikAudioProcessor& p) { EXPECT_FLOAT_EQ (param (p, "offset"), 11.0f); } },
        { "offset without a model: 3 moves to 14", "<Tavelik laneModel=\"6\"><PARAM id=\"offset\" value=\"3\"/></Tavelik>",
          [] (TavelikAudioProcessor& p) { EXPECT_FLOAT_EQ (param (p, "offset"), 14.0f); } },
        { "offset of the current model stays", "<Tavelik laneModel=\"6\" offsetModel=\"2\"><PARAM id=\"offset\" value=\"3\"/></Tavelik>",
          [] (TavelikAudioProcessor& p) { EXPECT_FLOAT_EQ (param (p, "offset"), 3.0f); } },
        { "a PARAM without value takes the default",
          "<Tavelik laneModel=\"6\" offsetModel=\"2\"><PARAM id=\"reverb\"/><PARAM id=\"delay\" value=\"nan\"/></Tavelik>",
          [] (TavelikAudioProcessor& p) {
              // getDefaultValue is in 0..1 and param is not, so the default is converted before
              // the two are compared.
              EXPECT_FLOAT_EQ (param (p, "reverb"), p.apvts.getParameter ("reverb")->convertFrom0to1 (p.apvts.getParameter ("reverb")->getDefaultValue()));
              EXPECT_TRUE (std::isfinite (param (p, "delay")));
          } },
        { "two pieces of hits clear the custom hits", "<Tavelik laneModel=\"6\" offsetModel=\"2\" hits=\"3;8\"/>",
          [] (TavelikAudioProcessor& p) { EXPECT_EQ (p.customPattern, nullptr); } },
        { "old lane LFOs: 7 pieces ignored, 6 pieces give no ramp",
          "<Tavelik laneModel=\"6\" offsetModel=\"2\" laneLfos=\"hp:1:0:2:0.5000:0.7000,lp:1:1:2:0.5000:0.7000:1,nope:1:1:1:1:1\"/>",
          [] (TavelikAudioProcessor& p) {
              // The hp entry has six pieces and is taken, without a ramp. The lp entry has seven
              // and is skipped whole, so lp stays off although its second piece is 1. The unknown
              // lane name at the end does not disturb the entry before it.
              const auto hp = p.laneLfo (lanes::hp);
              EXPECT_TRUE (hp.on);
              EXPECT_FALSE (hp.sync);
              EXPECT_EQ (hp.shape, 2);
              EXPECT_NEAR (hp.depth, 0.7f, 1.0e-4f);
              EXPECT_FALSE (hp.ramp);
              EXPECT_NEAR (hp.to, 5.0f / 9.0f, 1.0e-4f);
              EXPECT_FALSE (p.laneLfo (lanes::lp).on);
          } },
        { "lane LFO parameters win over the old attribute",
          "<Tavelik laneModel=\"6\" offsetModel=\"2\" laneLfos=\"hp:1:0:2:0.5000:0.7000\"><PARAM id=\"lfo_build_on\" value=\"0\"/></Tavelik>",
          [] (TavelikAudioProcessor& p) { EXPECT_FALSE (p.laneLfo (lanes::hp).on); } },
        { "sequence: 20 pieces, limited to two octaves",
          "<Tavelik laneModel=\"6\" offsetModel=\"2\" seq=\"30,-30,5.9,1,1,1,1,1,1,1,1,1,1,1,1,1,9,9,9,9\"/>",
          [] (TavelikAudioProcessor& p) {
              // 30 and -30 are limited to 24 and -24. The sixteenth piece, the last 1 before the
              // four 9s, lands at index 15.
              EXPECT_EQ (p.sequenceSteps[0].load(), 24);
              EXPECT_EQ (p.sequenceSteps[1].load(), -24);
              EXPECT_EQ (p.sequenceSteps[15].load(), 1);
          } },
        { "a sidechain band of 255 values stays", "<Tavelik laneModel=\"6\" offsetModel=\"2\" sc1=\"" + listOf (255, 0.0f) + "\" sc2=\"" + listOf (256, 0.5f) + "\"/>",
          [] (TavelikAudioProcessor& p) {
              // 255 values are one short of a band, so band 1 keeps the shape of a fresh
              // processor, while the complete band 2 beside it is still taken.
              EXPECT_FLOAT_EQ (p.sidechainShapes[1][0].load(), makeProcessor()->sidechainShapes[1][0].load());
              EXPECT_FLOAT_EQ (p.sidechainShapes[2][0].load(), 0.5f);
          } },
        { "layers: at least up to the highest filled slot, at most five", "<Tavelik laneModel=\"6\" offsetModel=\"2\" slots=\"9\"/>",
          [] (TavelikAudioProcessor& p) { EXPECT_EQ (p.layerCount, 5); } },
        { "a missing sample file keeps its reference",
          "<Tavelik laneModel=\"6\" offsetModel=\"2\" slot2=\"file:/nowhere/kick.wav\"/>",
          [] (TavelikAudioProcessor& p) {
              // The reference outlives the sample it names: the slot has no audio, yet it still
              // knows which file it wants.
              EXPECT_EQ (p.slotReference (2), "file:/nowhere/kick.wav");
              EXPECT_EQ (p.slotSamples[2], nullptr);
          } },
        { "a relative sample path is a missing file, not a crash", "<Tavelik laneModel=\"6\" offsetModel=\"2\" slot1=\"file:kick.wav\"/>",
          [] (TavelikAudioProcessor& p) { EXPECT_EQ (p.slotSamples[1], nullptr); } },
        { "built-in sound numbers beyond the catalogue are missing", "<Tavelik laneModel=\"6\" offsetModel=\"2\" slot1=\"builtin:999\"/>",
          [] (TavelikAudioProcessor& p) { EXPECT_EQ (p.slotSamples[1], nullptr); } },
        { "old lane flags from attributes", "<Tavelik laneModel=\"6\" offsetModel=\"2\" on_reverb=\"yes\" master=\"0\"/>",
          [] (TavelikAudioProcessor& p) {
              EXPECT_TRUE (p.laneOnRefs[lanes::reverb].isOn());
              EXPECT_FALSE (p.masterOnRef.isOn());
              EXPECT_FLOAT_EQ (param (p, "pitchAmt"), 1.0f);
          } },
        { "filter ranges of model 5 shrink to the 0.85 limit", "<Tavelik laneModel=\"5\" offsetModel=\"2\" lane_hp=\"" + listOf (1024, 1.0f) + "\" lane_lp=\"" + listOf (1024, 0.0f) + "\"/>",
          [] (TavelikAudioProcessor& p) {
              // The distance from the open end shrinks by 0.85: hp 1 becomes 1 * 0.85 = 0.85, and
              // lp 0 becomes 1 - (1 - 0) * 0.85 = 0.15.
              EXPECT_FLOAT_EQ (p.laneValues[lanes::hp][10].load(), 0.85f);
              EXPECT_FLOAT_EQ (p.laneValues[lanes::lp][10].load(), 0.15f);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto p = restored (c.xml);
        c.check (*p);
    }
}

TEST (StateXml, modelThreeRunsWidthLoopAndFilterButNotVolume)
{
    // A model-3 state: width as -1..1 values, held hits, a volume lane that must stay.
    const auto xml = "<Tavelik laneModel=\"3\" offsetModel=\"2\" hits=\"0;8;0.0000:4.0000\" lane_width=\"" + listOf (1024, 0.0f)
                     + "\" lane_vol=\"" + listOf (1024, 0.5f) + "\" lane_hp=\"" + listOf (1024, 1.0f) + "\"><PARAM id=\"pattern\" value=\"0\"/><PARAM id=\"length\" value=\"3\"/></Tavelik>";
    // A state of model 3 passes through each later step in turn, so one text shows which steps run
    // and which do not.
    auto p = restored (xml);

    // Width 0, the middle of -1..1, becomes (0 + 1) / 2 = 0.5. The volume lane was stored as 0.5
    // and must not be converted again, since only states older than model 3 need that.
    EXPECT_FLOAT_EQ (p->laneValues[lanes::width][0].load(), 0.5f);
    EXPECT_FLOAT_EQ (p->laneValues[lanes::vol][0].load(), 0.5f);
    EXPECT_FLOAT_EQ (p->laneValues[lanes::hp][0].load(), 0.85f);

    // All five slots get the loop switch, though the text fills none of them; a switch counts as
    // on above 0.5.
    for (int slot = 0; slot < 5; ++slot)
        EXPECT_GT (param (*p, slotParamId (slot, "Loop")), 0.5f) << slot;
}

TEST (HostState, roundTripAndTheLearnMap)
{
    auto p = makeEditedProcessor();
    // The index is the controller number and the value a parameter index, with -1 for none. The
    // stored map names parameters by id instead, so it does not depend on their order.
    p->learnMap[1].store (p->parameterIndexForId ("transition"));
    p->learnMap[74].store (p->parameterIndexForId ("lp"));

    const auto block = hostState (*p);
    ASSERT_GT (block.getSize(), 8u);
    // These four bytes open every block JUCE writes with copyXmlToBinary, followed by the text's
    // length in four more. Its reader refuses a block without them, so stored projects depend on
    // them.
    const auto* bytes = static_cast<const juce::uint8*> (block.getData());
    EXPECT_EQ (bytes[0], 0x56);
    EXPECT_EQ (bytes[1], 0x43);
    EXPECT_EQ (bytes[2], 0x32);
    EXPECT_EQ (bytes[3], 0x21);

    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("midiMap"), "1:transition;74:lp");

    auto q = makeProcessor();
    q->setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (q->controllerForParameter ("lp"), 74);
    EXPECT_EQ (q->learnMap[1].load(), q->parameterIndexForId ("transition"));
    // Loading a project is not an edit, so the restored state must not count as modified.
    EXPECT_FALSE (q->isStateModified());
    EXPECT_EQ (hostState (*q), block);

    // A state without a map empties the one there is.
    auto plain = makeProcessor();
    const auto plainBlock = hostState (*plain);
    q->setStateInformation (plainBlock.getData(), (int) plainBlock.getSize());
    EXPECT_EQ (q->controllerForParameter ("lp"), -1);
}

TEST (HostState, mapEntriesAreCheckedAndTheLaterOneWins)
{
    auto p = makeProcessor();
    auto state = p->stateXml (false);
    // 7 appears twice and the later entry wins. 200 and -1 are no controller numbers, 5 names an
    // unknown parameter and 9 has no parameter at all. The good entry comes last, to show that the
    // bad ones before it do not end the reading.
    state->setAttribute ("midiMap", "7:dryWet;7:out;200:lp;5:nothing;9;-1:lp;3:lp");
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*state, block);

    p->setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (p->learnMap[7].load(), p->parameterIndexForId ("out"));
    EXPECT_EQ (p->learnMap[5].load(), -1);
    EXPECT_EQ (p->learnMap[9].load(), -1);
    EXPECT_EQ (p->learnMap[3].load(), p->parameterIndexForId ("lp"));
}

TEST (HostState, foreignDataChangesNothing)
{
    auto p = makeEditedProcessor();
    const auto before = fullText (*p);
    const auto counter = p->stateChangeCount.load();

    juce::XmlElement other ("SomethingElse");
    juce::MemoryBlock wrongRoot;
    juce::AudioProcessor::copyXmlToBinary (other, wrongRoot);

    // Starts with the right four bytes, then claims a length of 2147483647 with only a few bytes
    // behind it, and those are not XML.
    const char garbage[] = "VC2!\xff\xff\xff\x7fnot xml at all";
    // In turn: valid XML with a foreign root, the false length, fewer bytes than the opening mark,
    // no data, and a block cut off one byte into its text. The pairs only point at the data, so
    // wrongRoot and garbage must outlive the loop.
    const std::vector<std::pair<const void*, int>> inputs {
        { wrongRoot.getData(), (int) wrongRoot.getSize() },
        { garbage, (int) sizeof (garbage) },
        { garbage, 3 },
        { nullptr, 0 },
        { wrongRoot.getData(), 9 },
    };

    for (const auto& [data, size] : inputs)
        p->setStateInformation (data, size);

    EXPECT_EQ (testing_support::firstStateDifference (fullText (*p), before), "");
    // The count rises when a state is accepted, so it also shows a restore that happened to leave
    // the same text.
    EXPECT_EQ (p->stateChangeCount.load(), counter);
}
