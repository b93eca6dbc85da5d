// The two chains of a model: the coarse (or only) chain, annealed at 500 kb or
// at the target resolution, and the fine chain of a two-stage run. The model's
// operations name them by a selector number (2 for the fine chain, any
// other value for the coarse one); inside, they are this enum.
#pragma once

enum class ChainId { coarse, fine };

// The chain a selector number names.
inline constexpr ChainId chain_of_selector(double selector) { return selector == 2.0 ? ChainId::fine : ChainId::coarse; }
