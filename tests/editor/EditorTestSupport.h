#pragma once

#include "editor/Platform.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// Headless editor tests: mouse events made by hand, components painted into images.
namespace editor_testing
{
    inline const juce::ModifierKeys leftButton { juce::ModifierKeys::leftButtonModifier };
    inline const juce::ModifierKeys rightButton { juce::ModifierKeys::rightButtonModifier };
    inline const juce::ModifierKeys leftWithCommand { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::commandModifier };

    /** A mouse event at position on the component, as if pressed at downPosition. */
    inline juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position, juce::ModifierKeys mods,
                                        juce::Point<float> downPosition, int clicks = 1)
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), position, mods, juce::MouseInputSource::defaultPressure,
                 0.0f, 0.0f, 0.0f, 0.0f, &component, &component, now, downPosition, now, clicks, position != downPosition };
    }

    inline juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position, juce::ModifierKeys mods)
    {
        return mouseEvent (component, position, mods, position);
    }

    /** The mouse as a user moves it over one component: drags and the release carry the
        press's position and buttons. */
    struct MouseGesture
    {
        explicit MouseGesture (juce::Component& component)
            : target (component)
        {
        }

        void press (juce::Point<float> p, juce::ModifierKeys mods = leftButton)
        {
            downAt = p;
            held = mods;
            target.mouseDown (mouseEvent (target, p, mods));
        }

        void drag (juce::Point<float> p) { target.mouseDrag (mouseEvent (target, p, held, downAt)); }
        void release (juce::Point<float> p) { target.mouseUp (mouseEvent (target, p, held, downAt)); }

        void click (juce::Point<float> p, juce::ModifierKeys mods = leftButton)
        {
            press (p, mods);
            release (p);
        }

        juce::Component& target;
        juce::Point<float> downAt;
        juce::ModifierKeys held;
    };

    /** Paints into a fresh ARGB image of that size, cleared to transparent. */
    inline juce::Image paintImage (int width, int height, const std::function<void (juce::Graphics&)>& draw)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);
        draw (g);
        return image;
    }

    /** Whether two pictures have the same pixels all over the area. */
    inline bool sameIn (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;

        return true;
    }

    /** Counts the repaints a component asks for, in place of the picture it would keep, and
        keeps the areas of those that ask for part of it. */
    struct RepaintCounter final : juce::CachedComponentImage
    {
        void paint (juce::Graphics&) override {}

        bool invalidateAll() override
        {
            ++whole;
            return count();
        }

        bool invalidate (const juce::Rectangle<int>& area) override
        {
            areas.push_back (area);
            return count();
        }

        void releaseResources() override {}

        bool count()
        {
            ++repaints;
            return false;
        }

        void reset()
        {
            repaints = whole = 0;
            areas.clear();
        }

        int repaints = 0, whole = 0;
        std::vector<juce::Rectangle<int>> areas;
    };

    /** Installs a RepaintCounter in the component, which owns it; it counts from 0 on. */
    inline RepaintCounter& countRepaints (juce::Component& component)
    {
        auto* counter = new RepaintCounter();
        component.setCachedComponentImage (counter);
        counter->reset(); // installing it repaints once
        return *counter;
    }

    /** Counts what the host is told about one parameter. */
    struct HostView final : juce::AudioProcessorListener
    {
        HostView (juce::AudioProcessor& p, int index)
            : processor (p)
            , watched (index)
        {
            processor.addListener (this);
        }

        ~HostView() override { processor.removeListener (this); }

        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { changes += index == watched ? 1 : 0; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

        juce::AudioProcessor& processor;
        int watched;
        int changes = 0;
    };

    /** Desktop actions that are recorded instead of done, in force while it exists. */
    struct RecordedActions final : platform::Actions
    {
        struct Drag
        {
            juce::StringArray files;
            juce::Component* source = nullptr;
        };

        void reveal (const juce::File& fileOrFolder) override { revealed.push_back (fileOrFolder); }

        bool dragFilesOut (const juce::StringArray& files, juce::Component& source, std::function<void()>) override
        {
            drags.push_back ({ files, &source });
            return true;
        }

        std::vector<juce::File> revealed;
        std::vector<Drag> drags;
        platform::ScopedActions inForce { *this };
    };

    /** Choosers recorded instead of shown; a test answers them through their callbacks. */
    struct RecordedChoosers final : platform::Actions
    {
        struct Request
        {
            platform::ChooserRequest request;
            std::function<void (const juce::File&)> answer;
        };

        std::unique_ptr<juce::FileChooser> openChooser (const platform::ChooserRequest& request,
                                                        std::function<void (const juce::File&)> onChosen) override
        {
            requests.push_back ({ request, std::move (onChosen) });
            return {};
        }

        std::vector<Request> requests;
        platform::ScopedActions inForce { *this };
    };

    /** Runs the message loop until done() holds or the time runs out; true when it held. */
    bool pumpMessagesUntil (const std::function<bool()>& done, int timeoutMs = 3000);
}
