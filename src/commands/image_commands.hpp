#pragma once
// The template image commands: list, delete, capture the screen as a PNG in Base64, store
// a rectangle of such a picture as a named template, and hand a stored template to the
// page as Base64. Every body takes (CommandContext&, const CommandArguments&) and answers
// compact JSON or an error text.

#include <cstdint>
#include <string>
#include <string_view>

#include "commands/command_arguments.hpp"
#include "commands/command_context.hpp"
#include "common/result.hpp"

namespace dovrenik::image_commands {

Result<std::string> list_images(CommandContext& context, const CommandArguments& arguments);
// {name}
Result<std::string> delete_image(CommandContext& context, const CommandArguments& arguments);
Result<std::string> capture_screen_base64(CommandContext& context,
                                          const CommandArguments& arguments);
// {pngBase64, cropX, cropY, cropW, cropH, name}
Result<std::string> save_image_region(CommandContext& context, const CommandArguments& arguments);
// {name}
Result<std::string> get_image_base64(CommandContext& context, const CommandArguments& arguments);

// The checks and steps of save_image_region, in their order, without the command context.
Status save_png_region(std::string_view png_base64, std::uint32_t crop_x, std::uint32_t crop_y,
                       std::uint32_t crop_width, std::uint32_t crop_height, std::string_view name);

}  // namespace dovrenik::image_commands
